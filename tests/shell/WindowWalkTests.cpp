// Walks every page of the main window as the user would see it with a document full of markup, and checks what any
// page (present or future) must hold to: text from data is shown as typed, and every control has a name.

#include "shell/ShownMainWindow.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString markup = QStringLiteral("<b>x</b><img src=x>");

class WindowWalk : public ShownMainWindow {
protected:
    void arrange(VarnelSettings& settings) override {
        settings.mappings.first().displayName = markup;
        VisualAction web(markup, QStringLiteral("/web/markup"), QString(),
                         VisualAction::Web{QUrl(QStringLiteral("https://example.org/"))});
        settings.setVisualActions({web});
        LocalAction script = ShownMainWindow::script(markup, QStringLiteral("/scripts/markup"), true);
        script.setSource(QStringLiteral("echo '") + markup + QStringLiteral("'"));
        settings.setLocalActions({script});
    }
    void SetUp() override {
        ShownMainWindow::SetUp();
        const QUuid cue = model->receiveCue(QStringLiteral("/web/markup"), markup);
        model->updateCue(cue, CueActivity::Status::failed, markup);
        model->record(QStringLiteral("Opened ") + markup);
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
