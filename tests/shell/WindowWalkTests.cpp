// Walks every page of the main window as the user would see it with a document full of markup, and checks what any
// page (present or future) must hold to: text from data is shown as typed, and every control has a name.

#include "Shell/MainWindow.hpp"
#include "Shell/ProductWindow.hpp"

#include "Engine/VarnelModel.hpp"
#include "Platform/ProductPermissions.hpp"
#include "support/FakeDesktop.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString markup = QStringLiteral("<b>x</b><img src=x>");

class WindowWalk : public ::testing::Test {
protected:
    void SetUp() override {
        VarnelModel::Collaborators collaborators;
        collaborators.terminate = [] {};
        model = std::make_unique<VarnelModel>(desktop.userDefaults(), std::move(collaborators));
        VarnelSettings settings = model->settings();
        settings.mappings.first().displayName = markup;
        VisualAction web(markup, QStringLiteral("/web/markup"), QString(),
                         VisualAction::Web{QUrl(QStringLiteral("https://example.org/"))});
        settings.setVisualActions({web});
        LocalAction script;
        script.setName(markup);
        script.setAddress(QStringLiteral("/scripts/markup"));
        script.setLanguage(LocalAction::Language::shell);
        script.setSource(QStringLiteral("echo '") + markup + QStringLiteral("'"));
        settings.setLocalActions({script});
        model->save(settings, true);
        const QUuid cue = model->receiveCue(QStringLiteral("/web/markup"), markup);
        model->updateCue(cue, CueActivity::Status::failed, markup);
        model->record(QStringLiteral("Opened ") + markup);

        window = std::make_unique<MainWindow>(*model, ProductPermissions::shared(), nullptr, ApplicationCommands{});
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Shows each section in turn and lets its coalesced refresh run.
    template <typename Check> void onEveryPage(Check check) {
        for (ProductSection section : allProductSections) {
            window->content()->setSection(section);
            for (int turn = 0; turn < 3; ++turn)
                QCoreApplication::processEvents();
            check(section);
        }
    }

    FakeDesktop desktop;
    std::unique_ptr<VarnelModel> model;
    std::unique_ptr<MainWindow> window;
};

TEST_F(WindowWalk, TextFromDataIsShownAsTypedOnEveryPage) {
    onEveryPage([&](ProductSection section) {
        for (QLabel* label : window->findChildren<QLabel*>()) {
            if (label->textFormat() == Qt::PlainText)
                continue;
            const bool rendersMarkup = label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text());
            EXPECT_FALSE(rendersMarkup && label->text().contains(QStringLiteral("<img")))
                << title(section).toStdString() << ": " << label->objectName().toStdString() << " renders "
                << label->text().toStdString();
        }
        for (QWidget* widget : window->findChildren<QWidget*>())
            EXPECT_FALSE(widget->toolTip().contains(QStringLiteral("<img src=x>")))
                << title(section).toStdString() << ": the tooltip of " << widget->objectName().toStdString()
                << " is not escaped";
    });
}

TEST_F(WindowWalk, EveryControlTheKeyboardReachesHasAnAccessibleName) {
    onEveryPage([&](ProductSection section) {
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisibleTo(window.get()) || !widget->isEnabled())
                continue;
            // A scroll area only carries the page; the controls inside it are walked themselves.
            if (widget->inherits("QScrollArea"))
                continue;
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            ASSERT_NE(accessible, nullptr);
            EXPECT_FALSE(accessible->text(QAccessible::Name).trimmed().isEmpty())
                << title(section).toStdString() << ": " << widget->metaObject()->className() << " "
                << widget->objectName().toStdString() << " has no accessible name";
        }
    });
}

} // namespace
