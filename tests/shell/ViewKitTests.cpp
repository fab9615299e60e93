/*
 * Drives the small widgets and helpers one at a time with clicks, keys, resizes and palette
 * changes, then reads back their geometry, text, signals or pixels. Layout, deferred refreshes and
 * timed receipts need the event loop, so the tests that depend on them wait for the window to be
 * exposed, process events or poll before they check. The refresh tests record their runs from the
 * callback and compare counts, kinds and times. The icon tests paint into images and judge single
 * pixels or count them, sharing a few colour helpers defined between the tests.
 */
#include "ViewKit/CoalescedRefresh.hpp"
#include "ViewKit/CopyButton.hpp"
#include "ViewKit/ProductBrand.hpp"
#include "ViewKit/ProductCard.hpp"
#include "ViewKit/ProductColumns.hpp"
#include "ViewKit/ProductHeading.hpp"
#include "ViewKit/ProductLabel.hpp"
#include "ViewKit/ProductMessageBox.hpp"
#include "ViewKit/ProductPalette.hpp"
#include "ViewKit/ProductSymbol.hpp"
#include "ViewKit/ScriptSourceView.hpp"
#include "ViewKit/SegmentedControl.hpp"
#include "ViewKit/SelectableText.hpp"
#include "ViewKit/SwitchToggle.hpp"

#include "support/FakeDesktop.hpp"
#include "support/MessageBoxTexts.hpp"
#include "support/RunTask.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

// A column whose content ideally needs the given width.
class Column final : public QWidget {
public:
    explicit Column(int idealWidth) : m_width(idealWidth) {}
    // The height of 80 is what the page test below adds up: stacked columns need 80, the spacing
    // and 80 again.
    QSize sizeHint() const override { return {m_width, 80}; }

private:
    int m_width;
};

// A container width to try with a first column of the given ideal width, and the arrangement
// expected there. The second column's ideal width is 120 in all cases.
struct ColumnsCase {
    const char* name;
    int firstIdeal;
    int width;
    bool sideBySide;
};

class ColumnsAtWidth : public ::testing::TestWithParam<ColumnsCase> {};

TEST_P(ColumnsAtWidth, StackUntilBothColumnsFitSideBySide) {
    ProductColumns columns(new Column(GetParam().firstIdeal), new Column(120));
    columns.resize(GetParam().width, 300);
    columns.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&columns));
    EXPECT_EQ(columns.isSideBySide(), GetParam().sideBySide);
    // heightForWidth answers for widths the widget does not have, so both sides of the threshold
    // are compared without another resize.
    const int threshold = columns.sideBySideWidth();
    EXPECT_GT(columns.heightForWidth(threshold - 1), columns.heightForWidth(threshold)) << "stacked is taller";
}

// The cases come in pairs one pixel apart, to pin the exact width at which the columns go side by
// side: 602 for a first column of 120, 702 for one of 395. The first column's ideal width grows by
// 275 there, but the threshold by only 100.
INSTANTIATE_TEST_SUITE_P(Widths, ColumnsAtWidth,
                         ::testing::Values(ColumnsCase{"short601", 120, 601, false},
                                           ColumnsCase{"short602", 120, 602, true},
                                           ColumnsCase{"wide701", 395, 701, false},
                                           ColumnsCase{"wide702", 395, 702, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProductColumns, GoBackToStackedWhenNarrowedAgain) {
    ProductColumns columns(new Column(100), new Column(100));
    columns.resize(800, 300);
    columns.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&columns));
    ASSERT_TRUE(columns.isSideBySide());
    columns.resize(500, 300);
    // Lets layout work posted by the resize run before the arrangement is read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(columns.isSideBySide());
}

TEST(ProductColumns, TakeTheirHeightInsideAPage) {
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* columns = new ProductColumns(new Column(100), new Column(100));
    layout->addWidget(columns);
    // The stretch takes the spare height of the page, so the columns get only what they ask for.
    // If they reported too little, the height checks below would fail.
    layout->addStretch(1);
    page.resize(760, 640);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QCoreApplication::processEvents();
    EXPECT_TRUE(columns->isSideBySide());
    EXPECT_GE(columns->height(), 80);
    // Side by side or not, the columns fill the page's width between the layout's margins.
    EXPECT_EQ(columns->width(), 760 - layout->contentsMargins().left() - layout->contentsMargins().right());

    page.resize(560, 640);
    QCoreApplication::processEvents();
    EXPECT_FALSE(columns->isSideBySide());
    // Stacking has to raise the height the page gives, not only move the second column: both
    // columns of 80 and the gap between them must fit.
    EXPECT_GE(columns->height(), 80 + ProductColumns::spacing + 80);
}

// A card in a page that makes it wider or taller than its content: the content keeps to the top, and text that wraps
// onto more lines at the card's width than at its preferred width gets every line.
TEST(ProductCard, KeepsItsContentAtTheTopAsHighAsItNeedsAtItsWidth) {
    QWidget page;
    auto* layout = new QHBoxLayout(&page);
    auto* card = new ProductCard;
    auto* text = new SelectableText;
    // Three copies make the text long enough to need several lines in the narrow card.
    text->setText(QStringLiteral("Approve Say Hello in the editor before running this sequence. ").repeated(3));
    card->contentLayout()->addWidget(text);
    auto* below = new ProductLabel(QStringLiteral("Received"));
    card->contentLayout()->addWidget(below);
    layout->addWidget(card);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // The page goes from narrow to wide and back to narrow, so the text must win back at 240 the
    // lines it gave up at 900.
    for (const QSize size : {QSize(240, 700), QSize(900, 700), QSize(240, 300)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        page.resize(size);
        QCoreApplication::processEvents();
        // A precondition: only with spare height in the card do the next checks show that the
        // content stays at the top instead of being spread or centred.
        ASSERT_GT(card->height(), card->heightForWidth(card->width()) + 20); // taller than its content
        EXPECT_EQ(text->y(), card->contentLayout()->contentsMargins().top());
        EXPECT_GE(text->height(), text->heightForWidth(text->width()));
        // bottom() is the last row inside a rectangle: text at y 10 and 50 high ends at 59, and a
        // label starting at 60 passes.
        EXPECT_GE(below->y(), text->geometry().bottom());
        EXPECT_LE(below->geometry().bottom(), card->height());
    }
}

// An address wraps anywhere, so no line holds its first slash alone; words wrap between words. The text is selected
// with the mouse and copied once clicked, and is no Tab stop, since the keyboard cannot select in it.
TEST(SelectableText, WrapsAnAddressAnywhereAndWordsBetweenWords) {
    struct Case {
        QString text;
        int firstLineLength;
    };
    const QString address = QStringLiteral("/") + QString(QLatin1Char('a')).repeated(250);
    // The first line expected of the address is the slash and 19 letters. That of the sentence is
    // "Approve" and its space, 8 characters, as "Say" no longer fits behind them.
    for (const Case& shown : {Case{address, 20}, Case{QStringLiteral("Approve Say Hello first"), 8}}) {
        SelectableText text;
        text.setText(shown.text);
        // The width is measured from the expected first line in the widget's own font, with 4
        // pixels to spare, so the case does not depend on which font is installed.
        text.resize(QFontMetrics(text.font()).horizontalAdvance(shown.text.left(shown.firstLineLength)) + 4, 400);
        text.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&text));
        const QTextLayout* layout = text.document()->firstBlock().layout();
        ASSERT_GT(layout->lineCount(), 1) << shown.text.toStdString();
        // Two characters of leeway below the expected length: 18 to 20 for the address, 6 to 8 for
        // the sentence. A break straight after the slash would give a length of 1.
        EXPECT_GE(layout->lineAt(0).textLength(), shown.firstLineLength - 2) << shown.text.toStdString();
        EXPECT_LE(layout->lineAt(0).textLength(), shown.firstLineLength) << shown.text.toStdString();
        EXPECT_EQ(text.focusPolicy(), Qt::ClickFocus);
    }
}

// The values are separate bits because a run's changes are a set of flags: cues and settings
// together are 0x3, which does not contain permissions, 0x4.
enum class Kind { cues = 0x1, settings = 0x2, permissions = 0x4 };

// A refresh that records the kinds of change each run covered.
struct RecordedRefresh {
    // Declared before the refresh, so the list exists before a run can append to it and outlives
    // the refresh. The callback holds this object's address, so the object must stay where it was
    // made.
    QList<CoalescedRefresh<Kind>::Changes> runs;
    CoalescedRefresh<Kind> refresh{[this](auto changes) { runs.append(changes); }};
};

TEST(CoalescedRefresh, ChangesBeforeTheNextTurnMakeOneRefreshThatNamesEachKind) {
    RecordedRefresh view;
    // Cues are requested twice to show that a repeated kind adds neither a second run nor anything
    // to the set.
    view.refresh.request(Kind::cues);
    view.refresh.request(Kind::settings);
    view.refresh.request(Kind::cues);
    EXPECT_TRUE(view.runs.isEmpty()) << "never at once";
    EXPECT_TRUE(view.refresh.isPending());
    ASSERT_TRUE(waitUntil([&] { return !view.refresh.isPending(); }));
    ASSERT_EQ(view.runs.size(), 1);
    EXPECT_TRUE(view.runs[0].testFlag(Kind::cues));
    EXPECT_TRUE(view.runs[0].testFlag(Kind::settings));
    EXPECT_FALSE(view.runs[0].testFlag(Kind::permissions));

    // After a quiet spell the next change shows on the next turn of the event loop.
    std::this_thread::sleep_for(CoalescedRefresh<Kind>::frame * 2);
    view.refresh.request(Kind::permissions);
    QCoreApplication::processEvents();
    ASSERT_EQ(view.runs.size(), 2);
    // Compared as a whole, not flag by flag: the kinds covered by the first run must be gone from
    // the second.
    EXPECT_EQ(view.runs[1], CoalescedRefresh<Kind>::Changes(Kind::permissions));
}

TEST(CoalescedRefresh, AFloodOfChangesLeavesAFrameOfTheMainThreadFreeAfterEachSlowRefresh) {
    using namespace std::chrono;
    const auto cost = milliseconds(4);
    // The start and end of each run, since the free time is measured from the end of one refresh
    // to the start of the next.
    std::vector<std::pair<steady_clock::time_point, steady_clock::time_point>> runs;
    CoalescedRefresh<Kind> slow{[&](auto) {
        const auto start = steady_clock::now();
        std::this_thread::sleep_for(cost); // a page that takes its time to redraw
        runs.emplace_back(start, steady_clock::now());
    }};
    const auto start = steady_clock::now();
    int turns = 0;
    while (steady_clock::now() - start < CoalescedRefresh<Kind>::frame * 8) {
        slow.request(Kind::cues); // as one batch of received cues would
        QCoreApplication::processEvents();
        ++turns;
    }
    // Guards the test itself: the loop must have turned far more often than it refreshed, or the
    // gaps below would say nothing about a flood.
    ASSERT_GT(turns, 100);
    ASSERT_GE(runs.size(), 2u);
    // The 4 ms a refresh costs do not count towards the frame that must follow it. One millisecond
    // is allowed for the rounding of timers.
    for (std::size_t i = 1; i < runs.size(); ++i)
        EXPECT_GE(runs[i].first - runs[i - 1].second, CoalescedRefresh<Kind>::frame - milliseconds(1)) << i;
    // Nothing noted is lost: the last change is refreshed a frame later.
    ASSERT_TRUE(waitUntil([&] { return !slow.isPending(); }));
}

TEST(CoalescedRefresh, ChangesThatKeepComingAreRefreshedLessOftenUntilAQuietSpell) {
    using namespace std::chrono;
    using Refresh = CoalescedRefresh<Kind>;
    std::vector<steady_clock::time_point> runs;
    Refresh refresh{[&](auto) { runs.push_back(steady_clock::now()); }};
    const auto start = steady_clock::now();
    // Runs past the time after which changes count as sustained, and then for four of the longer
    // frames, so that there are slowed runs to measure.
    while (steady_clock::now() - start < Refresh::sustained + Refresh::floodFrame * 4) {
        refresh.request(Kind::cues); // a flood: a change on every turn of the event loop
        QCoreApplication::processEvents();
    }
    ASSERT_GE(runs.size(), 4u);
    // Counts the runs that began well after the slower pace set in. The extra flood frame leaves
    // room for the change from one pace to the other.
    const auto floodRuns = std::count_if(
        runs.begin(), runs.end(), [&](auto run) { return run - start > Refresh::sustained + Refresh::floodFrame; });
    // The runs are in order of time, so the late ones are the last: with 10 runs of which 3 are
    // late, i goes from 7 to 9 and run 7 is compared with run 6. Here the gap is taken from start
    // to start.
    for (std::size_t i = runs.size() - floodRuns; i < runs.size(); ++i)
        EXPECT_GE(runs[i] - runs[i - 1], Refresh::floodFrame - milliseconds(1)) << i;
    // The refresh left over from the flood must run before the quiet spell, or it would be counted
    // with the one requested after it.
    ASSERT_TRUE(waitUntil([&] { return !refresh.isPending(); }));

    // After a quiet spell a change shows on the next turn again.
    std::this_thread::sleep_for(Refresh::floodFrame * 2);
    const auto before = runs.size();
    refresh.request(Kind::permissions);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs.size(), before + 1);
}

TEST(CoalescedRefresh, FlushRunsThePendingRefreshNowAndAChangeDuringItWaitsForTheNext) {
    int runs = 0;
    // The callback reaches its own refresh through this pointer, which must be set before the
    // first run.
    CoalescedRefresh<Kind>* refresh = nullptr;
    // Only the first run asks for another; if each did, the refresh would stay pending and the
    // wait at the end would not finish.
    CoalescedRefresh<Kind> chained{[&](auto) {
        if (runs++ == 0)
            refresh->request(Kind::settings); // a refresh whose work changes something else
    }};
    refresh = &chained;
    // A flush with nothing requested must not call the callback.
    chained.flush();
    EXPECT_EQ(runs, 0) << "nothing was pending";

    chained.request(Kind::cues);
    chained.flush();
    // The request made inside the run is neither carried out by the same flush nor lost: one run
    // is done and one is pending, and the event loop brings the second.
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(chained.isPending());
    ASSERT_TRUE(waitUntil([&] { return !chained.isPending(); }));
    EXPECT_EQ(runs, 2);
}

TEST(CoalescedRefresh, AHiddenViewRefreshesWhenItIsShownAgain) {
    QWidget view;
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QList<CoalescedRefresh<Kind>::Changes> runs;
    // Given a view, the refresh holds back its runs while that view is hidden, but goes on
    // collecting kinds of change.
    CoalescedRefresh<Kind> refresh{&view, [&](auto changes) { runs.append(changes); }};
    view.hide(); // another page is shown
    refresh.request(Kind::cues);
    refresh.request(Kind::settings);
    drainMainThread();
    // Three frames are enough for a refresh that was due to have run, so an empty list means it
    // was held back.
    QTest::qWait(3 * CoalescedRefresh<Kind>::frame.count());
    EXPECT_TRUE(runs.isEmpty());
    EXPECT_TRUE(refresh.isPending());
    // The held refresh calls itself pending but is left out of the count of those due, so code
    // waiting for that count to reach zero does not wait for a hidden view.
    EXPECT_EQ(PendingRefreshes::count(), 0) << "nothing is due while the view is hidden";

    view.show();
    ASSERT_TRUE(waitUntil([&] { return !runs.isEmpty(); }));
    ASSERT_EQ(runs.size(), 1);
    // Both changes made while hidden arrive in the one run.
    EXPECT_TRUE(runs[0].testFlag(Kind::cues) && runs[0].testFlag(Kind::settings));

    view.hide();
    refresh.request(Kind::permissions);
    // A flush does not wait for the view: it runs the refresh although the view is still hidden.
    refresh.flush(); // a test, or input that must show at once
    EXPECT_EQ(runs.size(), 2);
}

TEST(CopyButton, CopiesItsValueAndShowsCopiedUntilTheReceiptEnds) {
    // Stands in for the desktop before any button is made; the copied text is read back from its
    // clipboard.
    FakeDesktop desktop;
    CopyButton empty(QStringLiteral("Copy Address"), QString());
    // With no value there is nothing to copy, so the button is disabled from the start.
    EXPECT_FALSE(empty.isEnabled());

    CopyButton button(QStringLiteral("Copy Address"), QStringLiteral("/keynote/next"));
    button.setAccessibleNames(QStringLiteral("Copy OSC address"), QStringLiteral("Copied OSC address"));
    EXPECT_TRUE(button.isEnabled());
    // In a dialog, an auto-default button can be pressed by Enter, which would copy without being
    // asked.
    EXPECT_FALSE(button.autoDefault());
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Copy OSC address"));
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(desktop.clipboard().text(), QStringLiteral("/keynote/next"));
    EXPECT_EQ(button.text(), QStringLiteral("Copied"));
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Copied OSC address"));
    // The receipt ends by itself after a while, so the wait has a limit of its own, five seconds.
    // Title and accessible name must both go back.
    ASSERT_TRUE(waitUntil([&] { return !button.hasReceipt(); }, std::chrono::seconds(5)));
    EXPECT_EQ(button.text(), QStringLiteral("Copy Address"));
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Copy OSC address"));
}

TEST(CopyButton, ARefusedCopyKeepsTheTitle) {
    FakeDesktop desktop;
    // The refusal is set before the click, so the button has to learn from the copy itself that it
    // failed and must not claim a receipt.
    desktop.clipboard().setRefuses(true);
    CopyButton button(QStringLiteral("Copy Address"), QStringLiteral("/a"));
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_FALSE(button.hasReceipt());
    EXPECT_EQ(button.text(), QStringLiteral("Copy Address"));
}

TEST(SegmentedControl, ArrowKeysAndClicksMoveTheOneChoice) {
    SegmentedControl control({QStringLiteral("System"), QStringLiteral("Dark"), QStringLiteral("Light")});
    control.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
    // Created after the control has its initial choice, so it records only the changes the test
    // makes.
    QSignalSpy changes(&control, &SegmentedControl::currentIndexChanged);
    EXPECT_EQ(control.currentIndex(), 0);
    EXPECT_EQ(control.segment(1)->accessibleName(), QStringLiteral("Dark"));

    control.segment(0)->setFocus();
    QTest::keyClick(control.segment(0), Qt::Key_Right);
    EXPECT_EQ(control.currentIndex(), 1);
    QTest::mouseClick(control.segment(2), Qt::LeftButton);
    EXPECT_EQ(control.currentIndex(), 2);
    QTest::mouseClick(control.segment(2), Qt::LeftButton);
    EXPECT_EQ(control.currentIndex(), 2) << "a choice cannot be unchosen";
    // A change made by code is signalled as one made by the user is. With the click on the chosen
    // segment giving no signal, the spy holds three: 1, 2 and 0.
    control.setCurrentIndex(0);
    ASSERT_EQ(changes.size(), 3);
    EXPECT_EQ(changes.at(0).at(0).toInt(), 1);
    EXPECT_EQ(changes.at(2).at(0).toInt(), 0);
}

TEST(SwitchToggle, SpaceAndClicksToggleIt) {
    SwitchToggle toggle(QStringLiteral("Start receiver when Quorvel opens"));
    toggle.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&toggle));
    EXPECT_TRUE(toggle.isCheckable());
    EXPECT_FALSE(toggle.isChecked());
    toggle.setFocus();
    QTest::keyClick(&toggle, Qt::Key_Space);
    EXPECT_TRUE(toggle.isChecked());
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_FALSE(toggle.isChecked());
    // The width asked for must cover the whole title at the widget's font, or a layout could cut
    // it off.
    EXPECT_GE(toggle.sizeHint().width(), toggle.fontMetrics().horizontalAdvance(toggle.text()));
}

TEST(ProductPalette, ColoursResolveFromThePaletteTheyPaintWith) {
    const QPalette light = ProductPalette::palette(false);
    const QPalette dark = ProductPalette::palette(true);
    EXPECT_FALSE(ProductPalette::isDark(light));
    EXPECT_TRUE(ProductPalette::isDark(dark));
    // The canvas colours are written out, so a change to them in the palette has to be made here
    // too.
    EXPECT_EQ(ProductPalette::color(ProductPalette::canvas, light), QColor(0xF4F3FA));
    EXPECT_EQ(ProductPalette::color(ProductPalette::canvas, dark), QColor(0x101420));
    EXPECT_NE(ProductPalette::brandAccent(light), ProductPalette::brandAccent(dark));
}

TEST(ProductLabel, ShowsMarkupAsTypedAndFollowsTheScheme) {
    QWidget window;
    window.setPalette(ProductPalette::palette(false));
    auto* label = new ProductLabel(QStringLiteral("<b>x</b><img src=x>"), &window);
    // The label is given a role, not a fixed colour: the same role must give one colour in the
    // light palette and another once the window turns dark, without a second call.
    label->setColour(ProductPalette::secondary);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0x58536A));
    window.setPalette(ProductPalette::palette(true));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0xB4BBD1));
    // The rest of the palette still follows the window.
    EXPECT_EQ(label->palette().color(QPalette::Window), window.palette().color(QPalette::Window));
}

TEST(ProductMessageBox, ShowsBothTextsAsTypedOverItsWindow) {
    QWidget window;
    // Made with new because closing the box deletes it; the guarded pointer below turns null when
    // that happens.
    auto* box = new ProductMessageBox(QMessageBox::Warning, QStringLiteral("/show/<b>x</b>"), QStringLiteral("/a&lt;b"),
                                      &window);
    QPointer<ProductMessageBox> alive(box);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    // The entity stays as typed too: "&lt;" must not turn into "<".
    EXPECT_EQ(shownTexts(*box), QStringList({"/show/<b>x</b>", "/a&lt;b"}));
    // A text set later must be shown as typed as well, not only those given at construction.
    box->setInformativeText(QStringLiteral("<i>later</i>"));
    EXPECT_EQ(shownTexts(*box), QStringList({"/show/<b>x</b>", "<i>later</i>"}));
    box->open();
    box->close();
    // Closing only posts the deletion. Sending the deferred deletes by hand carries it out now,
    // without returning to an outer event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

// The icon is our symbol in the colour of the message's kind, redrawn with the scheme, never the style's picture.
TEST(ProductMessageBox, DrawsItsKindAsASymbolInThatKindsColour) {
    // The colour of the first fully opaque pixel, row by row. Pixels at smoothed edges are partly
    // transparent and are passed over. An image with no opaque pixel gives an invalid colour,
    // which matches no tone.
    const auto inkOf = [](const QPixmap& pixmap) {
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255)
                    return QColor(image.pixel(x, y));
        return QColor();
    };
    for (const auto& [kind, tone] : {std::pair{QMessageBox::Warning, ProductSymbol::Tone::warning},
                                     std::pair{QMessageBox::Critical, ProductSymbol::Tone::error},
                                     std::pair{QMessageBox::Question, ProductSymbol::Tone::accent}}) {
        ProductMessageBox box(kind, QStringLiteral("Delete?"), QString(), nullptr);
        EXPECT_EQ(box.kind(), kind);
        const QPixmap drawn = box.iconPixmap();
        ASSERT_FALSE(drawn.isNull());
        EXPECT_NE(drawn.toImage(), box.style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32).toImage());
        EXPECT_EQ(inkOf(drawn), ProductSymbol::colour(tone, box.palette()));
        // Only the window and its text colour are swapped, which is enough to make the palette
        // dark. The expected colour is worked out again from the box's new palette, so an icon
        // kept from before would not match it if the tone differs there.
        QPalette dark = box.palette();
        dark.setColor(QPalette::Window, Qt::black);
        dark.setColor(QPalette::WindowText, Qt::white);
        box.setPalette(dark);
        EXPECT_EQ(inkOf(box.iconPixmap()), ProductSymbol::colour(tone, box.palette()));
    }
}

TEST(ScriptSourceView, ShowsEveryHiddenCharacterWrapsLongLinesAndCopiesTheScriptItself) {
    const QString tail = QStringLiteral("; rm -rf ~");
    // Three lines by line feeds: one with a carriage return in the middle, one with a line
    // separator, and one whose 300 spaces push its last command far beyond the view's right edge.
    const QString source = QStringLiteral("echo hi\r#;rm x\necho one\u2028two\necho") + QString(300, u' ') + tail;
    ScriptSourceView view;
    view.resize(360, 260);
    view.setSource(source);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.source(), source);
    // Only line feeds break lines; CR and U+2028 are named where they stand.
    ASSERT_EQ(view.document()->blockCount(), 3);
    // Each name stands between two thin spaces (U+2009), so it reads apart from the script around
    // it.
    EXPECT_EQ(view.document()->findBlockByNumber(0).text(), QStringLiteral("echo hi\u2009CR\u2009#;rm x"));
    EXPECT_EQ(view.document()->findBlockByNumber(1).text(), QStringLiteral("echo one\u2009LSEP\u2009two"));
    EXPECT_EQ(view.visualLineCount(0), 1);

    // The long line wraps: its tail is on a line of its own, inside the view, beside a continuation mark.
    ASSERT_GT(view.visualLineCount(2), 1);
    const QTextBlock longLine = view.document()->findBlockByNumber(2);
    const QTextLine last = longLine.layout()->lineAt(longLine.layout()->lineCount() - 1);
    // Trimmed because spaces from the long run may share the last line with the tail.
    EXPECT_EQ(longLine.text().mid(last.textStart(), last.textLength()).trimmed(), tail);
    EXPECT_LE(last.naturalTextWidth(), view.viewport()->width());
    EXPECT_GT(view.gutter()->width(), 0);
    // right() is the last column inside a rectangle, so one more is where the viewport begins: a
    // gutter at x 0 and 30 wide has its right at 29 and the viewport at 30, with no gap or
    // overlap.
    EXPECT_EQ(view.gutter()->geometry().right() + 1, view.viewport()->geometry().left());

    view.selectAll();
    view.copy();
    // The document holds names in place of the hidden characters, so the copy must be taken from
    // the source, with its carriage return and line separator intact.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), source);
}

TEST(ProductHeading, HidesAnEmptySubtitle) {
    ProductHeading heading(QStringLiteral("Mappings"), QString(), QStringLiteral("view-grid"));
    // Shown before the check, since a child of a window that was never shown is not visible either
    // way and the check would pass for nothing.
    heading.show();
    auto* subtitle = heading.findChild<QLabel*>(QStringLiteral("headingSubtitle"));
    ASSERT_NE(subtitle, nullptr);
    EXPECT_FALSE(subtitle->isVisible());
    heading.setSubtitle(QStringLiteral("12 mappings"));
    EXPECT_TRUE(subtitle->isVisible());
}

// The status icon for `state` as a panel of `panel` shows it.
QImage onPanel(ReceiverIconState state, bool dark, QColor panel) {
    // The size of the status icon. The image is filled with the panel's colour first, so
    // transparent and half-transparent pixels come out as they would look on that panel.
    QImage image(23, 18, QImage::Format_ARGB32);
    image.fill(panel);
    QPainter painter(&image);
    painter.drawPixmap(0, 0, ProductBrand::statusIcon(state, dark));
    return image;
}

// Relative luminance, from 0 for black to 1 for white. Each channel is turned from its sRGB value
// to linear light before the three are weighted, green the most.
double luminance(QColor colour) {
    const auto channel = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrast(QColor a, QColor b) {
    // Given as a list, the two values come back as copies rather than references to temporaries.
    // Sorting them makes the order of the arguments irrelevant: black and white give 1.05 / 0.05 =
    // 21, and equal colours give 1.
    const auto [dim, bright] = std::minmax({luminance(a), luminance(b)});
    return (bright + 0.05) / (dim + 0.05);
}

// The state shows in the shape, not only in a colour or a dimmed glyph: stopped is struck through at full ink,
// running and an error carry a badge of their own colour.
TEST(StatusIcon, StoppedIsStruckThroughRunningAndErrorCarryTheirBadges) {
    EXPECT_EQ(ProductBrand::statusIcon(ReceiverIconState::stopped, false).size(), QSize(23, 18));
    // The glyph's centre dot, on the panel the icon was drawn for: full ink in every state.
    const QPoint centre(9, 9);
    for (const auto state : {ReceiverIconState::stopped, ReceiverIconState::running, ReceiverIconState::error}) {
        // On the matching panel, ink near the panel's own lightness would fail: a glyph merely
        // dimmed to mid grey is above 64 on white and below 190 on black.
        EXPECT_LT(onPanel(state, false, Qt::white).pixelColor(centre).lightness(), 64) << int(state);
        EXPECT_GT(onPanel(state, true, Qt::black).pixelColor(centre).lightness(), 190) << int(state);
    }
    // The strike crosses the glyph's empty top-left corner.
    const QPoint strike(4, 5);
    // The same pixel tells the two states apart: ink when stopped, bare panel when running.
    EXPECT_LT(onPanel(ReceiverIconState::stopped, false, Qt::white).pixelColor(strike).lightness(), 60);
    EXPECT_GT(onPanel(ReceiverIconState::running, false, Qt::white).pixelColor(strike).lightness(), 200);

    const QPoint badge(18, 6);
    // Read from the icon itself, where a missing badge is transparent; on a panel it would only
    // show the panel's colour.
    EXPECT_EQ(ProductBrand::statusIcon(ReceiverIconState::stopped, false).toImage().pixelColor(badge).alpha(), 0);
    const QColor green = ProductBrand::statusIcon(ReceiverIconState::running, false).toImage().pixelColor(badge);
    const QColor red = ProductBrand::statusIcon(ReceiverIconState::error, true).toImage().pixelColor(badge);
    // Only the stronger channel is compared, so the shades of the badges may change as long as one
    // stays greenish and the other reddish.
    EXPECT_GT(green.green(), green.red());
    EXPECT_GT(red.red(), red.green());
}

// The panel's real colour and the guess the icon was drawn for, kept apart because the two may
// disagree.
struct PanelCase {
    const char* name;
    QColor panel;
    bool drawnDark; // what the desktop's scheme made the icon expect
};

class StatusIconPanel : public ::testing::TestWithParam<PanelCase> {};

// Whether a panel is dark is a guess from the desktop's scheme: right or wrong, the glyph's outline stands out from
// the panel at 3:1 or more in every state.
TEST_P(StatusIconPanel, TheGlyphStaysLegible) {
    for (const auto state : {ReceiverIconState::stopped, ReceiverIconState::running, ReceiverIconState::error}) {
        const QImage image = onPanel(state, GetParam().drawnDark, GetParam().panel);
        int legible = 0;
        // Only the left 18 of the 23 columns are counted, so whatever a badge paints beyond them
        // cannot make up for a faint glyph. A pixel at 3:1 or more adds one.
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 18; ++x)
                legible += contrast(image.pixelColor(x, y), GetParam().panel) >= 3.0;
        // At least the centre dot and the cores of the waves (the dimmed glyph on the panel it was drawn for has
        // about 20 such pixels; without the ring, black ink on a dark panel had none).
        EXPECT_GE(legible, 16) << "state " << int(state);
    }
}

// A light and a dark panel, each with a right and a wrong guess, and a mid grey that is near
// neither end.
INSTANTIATE_TEST_SUITE_P(Panels, StatusIconPanel,
                         ::testing::Values(PanelCase{"lightPanelGuessedLight", QColor(0xf6f5f4), false},
                                           PanelCase{"lightPanelGuessedDark", QColor(0xf6f5f4), true},
                                           PanelCase{"darkPanelGuessedDark", QColor(0x1e1e1e), true},
                                           PanelCase{"darkPanelGuessedLight", QColor(0x1e1e1e), false},
                                           PanelCase{"greyPanel", QColor(0x7a7a7a), false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The colour of the most opaque pixel of an image.
QColor ink(const QImage& image) {
    // Starts fully transparent and gives way only to a higher alpha, so the first of equally
    // opaque pixels wins and an empty image gives transparent. Unlike a search for alpha 255, this
    // also finds thin strokes that are smoothed throughout.
    QColor strongest(Qt::transparent);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > strongest.alpha())
                strongest = image.pixelColor(x, y);
    return strongest;
}

// An icon set on a button once is drawn in the colour of the button's palette and state at the time it is drawn: a
// scheme change or a disabled button changes it without the icon being set again.
TEST(ProductSymbol, IconsTakeTheColourOfThePaletteAndStateTheyAreDrawnIn) {
    QPushButton button;
    // Made once, before the palettes are set, and tied to the button whose palette it must follow.
    const QIcon icon = ProductSymbol::icon(QStringLiteral("list-add"), ProductSymbol::Tone::text, &button);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QPalette palette = ProductPalette::palette(dark);
        button.setPalette(palette);
        // Asks the icon for a new pixmap at each call. rgb() leaves out the alpha, so the
        // strongest pixel need not be fully opaque to match.
        const auto drawn = [&](QIcon::Mode mode) { return ink(icon.pixmap(QSize(16, 16), 1.0, mode).toImage()).rgb(); };
        EXPECT_EQ(drawn(QIcon::Normal), palette.color(QPalette::Active, QPalette::WindowText).rgb());
        EXPECT_EQ(drawn(QIcon::Disabled), palette.color(QPalette::Disabled, QPalette::WindowText).rgb());
        // A selected icon lies on the highlight, so it takes the colour of highlighted text
        // instead of the ordinary one.
        EXPECT_EQ(drawn(QIcon::Selected), palette.color(QPalette::Active, QPalette::HighlightedText).rgb());
    }
    const QIcon warning = ProductSymbol::icon(QStringLiteral("dialog-warning"), ProductSymbol::Tone::warning, &button);
    // The button still has the dark palette from the loop's last round, so the warning colour
    // expected is the dark one.
    EXPECT_EQ(ink(warning.pixmap(QSize(16, 16), 1.0).toImage()).rgb(),
              ProductPalette::color(ProductPalette::warning, true).rgb());
}

TEST(ProductSymbol, EverySymbolTheWindowUsesIsDrawnEvenWithoutATheme) {
    for (const char* name : {"view-grid", "network-transmit-receive", "utilities-system-monitor", "preferences-system",
                             "edit-copy", "object-select", "dialog-warning"}) {
        EXPECT_TRUE(ProductSymbol::isKnown(QString::fromLatin1(name))) << name;
        const QImage image = ProductSymbol::pixmap(QString::fromLatin1(name), QSize(16, 16), Qt::red).toImage();
        int drawn = 0;
        // Counts the pixels with any ink at all. More than 10 of the 256 is a low bar, meant to
        // catch a symbol that comes out empty.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                drawn += image.pixelColor(x, y).alpha() > 0;
        EXPECT_GT(drawn, 10) << name;
    }
    // An unknown name still gives a shape.
    EXPECT_FALSE(ProductSymbol::pixmap(QStringLiteral("no-such-symbol-anywhere"), QSize(16, 16), Qt::red).isNull());
}

} // namespace
