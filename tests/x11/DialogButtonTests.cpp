#include "Pages/Overview/StartupNoticeBox.hpp"
#include "Pages/Overview/State/StartupNotice.hpp"
#include "Shell/AboutVarnel.hpp"
#include "Shell/VarnelChangelogView.hpp"
#include "ViewKit/ProductStyle.hpp"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct DialogCase {
    const char* name;
    std::function<QWidget*(QWidget& parent)> open;
};

void PrintTo(const DialogCase& c, std::ostream* out) {
    *out << c.name;
}

// The product's style for the test's length, as the program installs it before any window.
class DialogButtons : public ::testing::TestWithParam<DialogCase> {
protected:
    void SetUp() override {
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        if (!fusion->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons))
            GTEST_SKIP() << "This platform's theme puts no icons on dialog buttons.";
        m_previous = QApplication::style()->name();
        ProductStyle::install();
    }
    void TearDown() override {
        if (!m_previous.isEmpty())
            QApplication::setStyle(m_previous);
    }

private:
    QString m_previous;
};

// Without a desktop icon theme the standard buttons would carry Qt's raster fallbacks.
TEST_P(DialogButtons, StandardButtonsCarryNoIcon) {
    QWidget parent;
    QWidget* dialog = GetParam().open(parent);
    ASSERT_NE(dialog, nullptr);
    const auto boxes = dialog->findChildren<QDialogButtonBox*>();
    ASSERT_FALSE(boxes.isEmpty());
    int standard = 0;
    for (const QDialogButtonBox* box : boxes)
        for (QAbstractButton* button : box->buttons())
            if (box->standardButton(button) != QDialogButtonBox::NoButton) {
                ++standard;
                EXPECT_TRUE(button->icon().isNull()) << button->text().toStdString();
            }
    EXPECT_GT(standard, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogButtons,
    ::testing::Values(
        DialogCase{"StartupNotice",
                   [](QWidget& parent) -> QWidget* {
                       using Part = StartupNotice::NotLoaded::Part;
                       const auto notice = StartupNotice::of(
                           {{Part::show, QStringLiteral("settings.json is not valid JSON."), QString()}});
                       return notice ? openStartupNotice(*notice, &parent) : nullptr;
                   }},
        DialogCase{"About", [](QWidget& parent) -> QWidget* { return new AboutVarnel({}, &parent); }},
        DialogCase{"Changelog", [](QWidget& parent) -> QWidget* { return new VarnelChangelogView(&parent); }},
        DialogCase{"FileChooser",
                   [](QWidget& parent) -> QWidget* {
                       auto* chooser = new QFileDialog(&parent);
                       chooser->setOption(QFileDialog::DontUseNativeDialog);
                       return chooser;
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
