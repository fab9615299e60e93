/*
 * Drives the changelog and About windows as a user would, with clicks, Tab and Escape, and reads
 * the result from their child widgets. Children are found by object name, so renaming one breaks
 * these tests. The changelog view replaces its content with the shipped text once it is shown and
 * then emits loaded, which tests that set their own content have to allow for.
 */
#include "Shell/AboutVarnel.hpp"
#include "Shell/VarnelChangelogView.hpp"

#include "support/RunTask.hpp"

#include <QAccessible>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(ChangelogView, ShowsMarkupAsTypedAndTheShippedChangelogWhenShown) {
    VarnelChangelogView view;
    // The two lines become three labels: the heading without its "## ", a bullet sign in place of
    // "- ", and the item's text. Tags and asterisks stay as characters, which needs the plain text
    // format checked below; Qt's automatic format could take the heading for rich text.
    view.setContent(QStringLiteral("## <b>x</b><img src=x>\n- **bold**"));
    QStringList shown;
    for (const QLabel* label : view.findChild<QScrollArea*>()->widget()->findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        shown.append(label->text());
    }
    EXPECT_EQ(shown, (QStringList{QStringLiteral("<b>x</b><img src=x>"), QStringLiteral("\u2022"),
                                  QStringLiteral("**bold**")}));

    // Connected before show(), because showing is what starts the load and a signal emitted early
    // would otherwise be missed.
    QSignalSpy loaded(&view, &VarnelChangelogView::loaded);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return loaded.count() == 1; }));
    EXPECT_TRUE(view.content().contains(QStringLiteral("## 1.0.0")));
}

TEST(AboutWindow, ShowsTheReleaseAndOpensWhatsNew) {
    QStringList opened;
    AboutVarnel about([&](const QString& identifier) { opened.append(identifier); });
    EXPECT_TRUE(
        about.findChild<QLabel*>(QStringLiteral("aboutRelease"))->text().startsWith(QStringLiteral("Version 1.0.0")));
    QTest::mouseClick(about.findChild<QPushButton*>(QStringLiteral("aboutWhatsNew")), Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{QStringLiteral("changelog")});
}

// Tab walks About as it reads, top to bottom and left to right, from the Close button it opens on.
TEST(AboutWindow, TabWalksTheLinkWhatsNewAndCloseInTheOrderTheyAreShown) {
    AboutVarnel about([](const QString&) {});
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    QApplication::setActiveWindow(&about);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &about; }, 5000));
    QStringList walked;
    // Four steps for three stops: the last one shows that Tab wraps round to the Close button. The
    // name is noted before the key is sent, so the first entry is the widget the window opened on.
    for (int step = 0; step < 4; ++step) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        walked.append(focused->objectName());
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    EXPECT_EQ(walked, (QStringList{"closeAbout", "aboutStoreLink", "aboutWhatsNew", "closeAbout"}));
    EXPECT_TRUE(about.findChild<QLabel*>(QStringLiteral("aboutCopyright"))->text().startsWith(u"Copyright \u00A9"));
}

// Both windows are dialogs with a visible title and a Close button; Escape closes them as the button does, and What's
// New shows no scroll bar for a text that fits.
TEST(ReleaseWindows, AreDialogsThatCloseWithTheirButtonOrEscape) {
    // Made with new because closing deletes it; an object on the stack would be destroyed twice.
    // The QPointer turning null is then the proof that the window really closed.
    QPointer<QDialog> about = new AboutVarnel([](const QString&) {});
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(about)->role(), QAccessible::Dialog);
    QTest::keyClick(about, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return about.isNull(); })) << "Escape closes About";

    QPointer<VarnelChangelogView> changelog = new VarnelChangelogView;
    changelog->setAttribute(Qt::WA_DeleteOnClose);
    changelog->resize(650, 570);
    QSignalSpy loaded(changelog.data(), &VarnelChangelogView::loaded);
    changelog->show();
    // The shipped text has to be in place first. Arriving later, it would overwrite the short
    // content set below, and the scroll bar would be judged on the wrong text.
    ASSERT_TRUE(waitUntil([&] { return loaded.count() == 1; }));
    EXPECT_EQ(changelog->findChild<QLabel*>(QStringLiteral("changelogTitle"))->text(),
              QStringLiteral("What\u2019s New"));
    changelog->setContent(QStringLiteral("## 1.0.0\n- A line that fits."));
    // Lets the layout take in the new labels, as the scroll bar's visibility follows from sizes
    // worked out there.
    QCoreApplication::processEvents();
    EXPECT_FALSE(changelog->findChild<QScrollArea*>()->verticalScrollBar()->isVisible());
    QTest::mouseClick(changelog->findChild<QPushButton*>(QStringLiteral("closeChangelog")), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return changelog.isNull(); })) << "Close closes What's New";
}

} // namespace
