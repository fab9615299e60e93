#include "Pages/Activity/ActivityDetailsCard.hpp"
#include "Pages/Activity/ActivityRowPainter.hpp"
#include "Pages/Activity/ProductActivity.hpp"
#include "Pages/Activity/State/ActivityListModel.hpp"

#include "ViewKit/CardScrollArea.hpp"
#include "ViewKit/CopyButton.hpp"
#include "ViewKit/SegmentedControl.hpp"
#include "ViewKit/SelectableText.hpp"

#include "engine/VarnelModelFixture.hpp"
#include "support/UnbrokenNames.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class ActivityPageTest : public ModelTest {
protected:
    std::unique_ptr<ProductActivity> page;

    void SetUp() override { makeModel(); }
    void TearDown() override {
        page.reset();
        ModelTest::TearDown();
    }

    ProductActivity& show(QSize size = QSize(900, 640)) {
        page = std::make_unique<ProductActivity>(*model);
        page->resize(size);
        page->show();
        QApplication::processEvents();
        return *page;
    }

    template <class T> T* child(const char* name) const {
        auto* found = page->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QListView* list() const { return child<QListView>("activityList"); }
    const ActivityListModel& listModel() const { return *qobject_cast<const ActivityListModel*>(list()->model()); }

    // Clicks the listed record with that identifier, as a user would.
    void clickRecord(const QUuid& id) {
        const int row = listModel().rowOf(id);
        ASSERT_GE(row, 0);
        const QRect rect = list()->visualRect(listModel().index(row));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rect.center());
    }

    QStringList detailTexts() const {
        QStringList texts;
        auto* details = child<ActivityDetailsCard>("activityDetails");
        for (auto* label : details->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                texts.append(label->text());
        for (auto* text : details->findChildren<SelectableText*>())
            texts.append(text->text());
        return texts;
    }

    bool detailsShown() const { return child<QWidget>("activityDetailsScroll")->isVisible(); }
};

TEST_F(ActivityPageTest, AnEmptyModelShowsNoActivityYetWithBothButtonsDisabled) {
    show();
    EXPECT_EQ(child<QLabel>("activityEmpty")->text(), QStringLiteral("No activity yet"));
    EXPECT_TRUE(child<QLabel>("activityEmpty")->isVisible());
    EXPECT_FALSE(child<CopyButton>("copyResults")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("clearLog")->isEnabled());
    EXPECT_EQ(child<SegmentedControl>("activityMode")->currentIndex(), 0);
    EXPECT_EQ(child<QComboBox>("activityLevel")->currentText(), QStringLiteral("All levels"));
    EXPECT_FALSE(detailsShown());
}

TEST_F(ActivityPageTest, CuesArrivingWhileShownAppearInOneRefresh) {
    show();
    QSignalSpy inserts(list()->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy resets(list()->model(), &QAbstractItemModel::modelReset);
    for (int i = 0; i < 30; ++i) {
        const auto id = model->receiveCue(QStringLiteral("/cue/%1").arg(i), std::nullopt);
        model->updateCue(id, CueActivity::Status::completed);
        model->record(QStringLiteral("Receiver busy. Dropped %1 UDP packets.").arg(i));
    }
    EXPECT_EQ(inserts.count(), 0); // nothing redraws inside the burst
    QApplication::processEvents();
    EXPECT_EQ(inserts.count(), 1);
    EXPECT_EQ(resets.count(), 0);
    // Two titles, thirty cues, thirty lines; the newest first.
    ASSERT_EQ(listModel().rowCount(), 62);
    EXPECT_EQ(std::get<CueActivity>(listModel().item(1)).address, QStringLiteral("/cue/29"));
    EXPECT_FALSE(child<QLabel>("activityEmpty")->isVisible());
    EXPECT_TRUE(child<CopyButton>("copyResults")->isEnabled());
}

// A cue's row copies its address from its menu, opened by the Menu key on the row or a right click on it; a log line
// has no address and no menu.
TEST_F(ActivityPageTest, ACuesRowMenuCopiesItsAddressAndALogLineHasNone) {
    model->record(QStringLiteral("Receiver stopped."));
    model->updateCue(model->receiveCue(QStringLiteral("/show/unknown-cue"), std::nullopt),
                     CueActivity::Status::unknown);
    show();
    const auto openMenuOn = [this](int row, QContextMenuEvent::Reason reason) -> QMenu* {
        const QModelIndex index = listModel().index(row);
        list()->setCurrentIndex(index);
        const QPoint at = list()->visualRect(index).center();
        QContextMenuEvent event(reason, at, list()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list()->viewport(), &event);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    };
    const int cueRow = listModel().rowOf(model->cues().first().id);
    const int lineRow = listModel().rowOf(model->log().first().id);
    ASSERT_GE(cueRow, 0);
    ASSERT_GE(lineRow, 0);
    for (const auto reason : {QContextMenuEvent::Keyboard, QContextMenuEvent::Mouse}) {
        QMenu* menu = openMenuOn(cueRow, reason);
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Copy OSC Address"));
        desktop.clipboard().copyText(QString());
        menu->actions().first()->trigger();
        menu->close();
        ASSERT_TRUE(desktop.clipboard().text());
        EXPECT_EQ(*desktop.clipboard().text(), QStringLiteral("/show/unknown-cue"));
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 5000));
    }
    EXPECT_EQ(openMenuOn(lineRow, QContextMenuEvent::Keyboard), nullptr);
}

TEST_F(ActivityPageTest, CopyResultsPutsTheFilteredExportOnThePasteboard) {
    model->record(QStringLiteral("Receiver failed \u00B7 timed out"));
    model->record(QStringLiteral("Receiver stopped."));
    const auto cue = model->receiveCue(QStringLiteral("/keynote/next"), QStringLiteral("Keynote Next"));
    model->updateCue(cue, CueActivity::Status::failed, QStringLiteral("Action timed out after 30 seconds."));
    show();
    child<QComboBox>("activityLevel")->setCurrentIndex(3); // Error
    // The clear button comes with the first character, not before.
    auto* clearSearch = child<QAbstractButton>("clearActivitySearch");
    EXPECT_FALSE(clearSearch->isVisible());
    QTest::keyClicks(child<QLineEdit>("activitySearch"), QStringLiteral("timed"));
    EXPECT_TRUE(clearSearch->isVisible());

    QTest::mouseClick(child<CopyButton>("copyResults"), Qt::LeftButton);
    const auto time = [this](int index, bool cueTime) {
        return (cueTime ? model->cues()[index].time : model->log()[index].time).toUTC().toString(Qt::ISODateWithMs);
    };
    ASSERT_TRUE(desktop.clipboard().text());
    EXPECT_EQ(*desktop.clipboard().text(),
              QStringLiteral("Operations \u00B7 Level: Error \u00B7 Search: timed\n") + time(1, false) +
                  QStringLiteral(" [Error] Receiver failed \u00B7 timed out\n") + time(0, true) +
                  QStringLiteral(" [Failed] Keynote Next /keynote/next Failed Action timed out after 30 seconds. "));
    EXPECT_EQ(child<CopyButton>("copyResults")->text(), QStringLiteral("Copied"));

    // A filter that shows nothing leaves nothing to copy.
    QTest::keyClicks(child<QLineEdit>("activitySearch"), QStringLiteral("zzz"));
    EXPECT_FALSE(child<CopyButton>("copyResults")->isEnabled());
    EXPECT_EQ(child<QLabel>("activityEmpty")->text(), QStringLiteral("No matching activity"));
    QTest::mouseClick(clearSearch, Qt::LeftButton);
    EXPECT_EQ(child<QLineEdit>("activitySearch")->text(), QString());
    EXPECT_FALSE(clearSearch->isVisible());
    EXPECT_TRUE(child<CopyButton>("copyResults")->isEnabled());
}

TEST_F(ActivityPageTest, ClearLogEmptiesBothRecordsAndClosesTheDetails) {
    model->record(QStringLiteral("Receiver stopped."));
    model->receiveCue(QStringLiteral("/keynote/next"), std::nullopt);
    show();
    clickRecord(model->log().front().id);
    ASSERT_TRUE(detailsShown());

    QTest::mouseClick(child<QPushButton>("clearLog"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(model->log().isEmpty());
    EXPECT_TRUE(model->cues().isEmpty());
    EXPECT_EQ(child<QLabel>("activityEmpty")->text(), QStringLiteral("No activity yet"));
    EXPECT_FALSE(child<CopyButton>("copyResults")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("clearLog")->isEnabled());
    EXPECT_FALSE(detailsShown());
}

TEST_F(ActivityPageTest, TheSelectionsDetailsFollowTheFiltersAndCloseOnRequest) {
    const auto id = model->receiveCue(QStringLiteral("/lights/caf\u00E9"), QStringLiteral("Caf\u00E9 <b>Lights</b>"));
    model->updateCue(id, CueActivity::Status::approval);
    model->record(QStringLiteral("Receiver stopped."));
    show();
    clickRecord(id);
    ASSERT_TRUE(detailsShown());
    EXPECT_EQ(page->state().selected(), id);
    // The name is shown as typed, markup and all.
    EXPECT_TRUE(detailTexts().contains(QStringLiteral("Caf\u00E9 <b>Lights</b>")));
    EXPECT_TRUE(detailTexts().contains(QStringLiteral("/lights/caf\u00E9")));
    for (auto* label : child<ActivityDetailsCard>("activityDetails")->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    }

    auto* search = child<QLineEdit>("activitySearch");
    QTest::keyClicks(search, QStringLiteral("keynote"));
    EXPECT_FALSE(detailsShown());
    search->clear();
    EXPECT_TRUE(detailsShown());
    EXPECT_EQ(list()->selectionModel()->selectedRows().size(), 1);

    QTest::mouseClick(child<QToolButton>("closeDetails"), Qt::LeftButton);
    EXPECT_FALSE(detailsShown());
    EXPECT_EQ(page->state().selected(), std::nullopt);
    EXPECT_TRUE(list()->selectionModel()->selectedRows().isEmpty());

    // A change of mode clears the selection too.
    clickRecord(id);
    ASSERT_TRUE(detailsShown());
    QTest::mouseClick(child<SegmentedControl>("activityMode")->segment(1), Qt::LeftButton);
    EXPECT_FALSE(detailsShown());
    EXPECT_EQ(page->state().selected(), std::nullopt);
}

TEST_F(ActivityPageTest, DetailsOfALogLineShowItsTimeLevelAndText) {
    model->record(QStringLiteral("Quorvel could not restore the output window: the accessibility bus is off."));
    show();
    clickRecord(model->log().front().id);
    const auto texts = detailTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Time")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Level")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Warning")));
    EXPECT_TRUE(texts.contains(model->log().front().text));
}

// A failure shows its one sentence; the tool's own words behind it come only when asked for.
TEST_F(ActivityPageTest, AFailuresToolOutputIsShownOnlyOnRequest) {
    const QString sentence = QStringLiteral("No web browser could open this address.");
    const QString words = QStringLiteral("x-www-browser: not found\nfirefox: not found");
    const auto id = model->receiveCue(QStringLiteral("/web"), std::nullopt);
    model->updateCue(id, CueActivity::Status::failed, sentence + QStringLiteral("\n\n") + words);
    show();
    clickRecord(id);
    auto* detail = child<SelectableText>("detailsDetail");
    auto* output = child<SelectableText>("detailsOutput");
    auto* toggle = child<QPushButton>("detailsShowOutput");
    EXPECT_EQ(detail->text(), sentence);
    EXPECT_EQ(output->text(), words);
    EXPECT_FALSE(output->isVisible());
    EXPECT_EQ(toggle->text(), QStringLiteral("Show Output"));
    toggle->setFocus(Qt::TabFocusReason);
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_TRUE(output->isVisible());
    EXPECT_EQ(toggle->text(), QStringLiteral("Hide Output"));
}

TEST_F(ActivityPageTest, DetailsStandBesideTheListFromSixHundredSeventyPointsElseBelowIt) {
    model->record(QStringLiteral("Receiver stopped."));
    show(QSize(900, 640));
    clickRecord(model->log().front().id);
    QApplication::processEvents();
    auto* details = child<QWidget>("activityDetailsScroll");
    auto* panel = child<QWidget>("activityPanel");
    EXPECT_TRUE(page->isSplit());
    EXPECT_GT(details->geometry().left(), panel->geometry().right());
    EXPECT_GE(panel->width(), 440);
    EXPECT_GE(details->width(), 225);
    EXPECT_LE(details->width(), 300);

    page->resize(660, 640); // 616 points inside the page's padding
    QApplication::processEvents();
    EXPECT_FALSE(page->isSplit());
    EXPECT_GT(details->geometry().top(), panel->geometry().bottom());
    EXPECT_LE(details->height(), 170);
}

TEST_F(ActivityPageTest, TextSelectedInTheDetailsSurvivesNewLinesAndCues) {
    model->record(QStringLiteral("Receiver listening on 127.0.0.1:9000"));
    show();
    clickRecord(model->log().front().id);
    auto* text = child<SelectableText>("detailsText");
    QTextCursor selection = text->textCursor();
    selection.setPosition(8, QTextCursor::KeepAnchor);
    text->setTextCursor(selection);
    ASSERT_EQ(text->textCursor().selectedText(), QStringLiteral("Receiver"));
    QSignalSpy inserts(list()->model(), &QAbstractItemModel::rowsInserted);

    for (int i = 0; i < 3; ++i) {
        model->record(QStringLiteral("Receiver busy. Dropped %1 UDP packets.").arg(i));
        model->updateCue(model->receiveCue(QStringLiteral("/cue/%1").arg(i), std::nullopt),
                         CueActivity::Status::completed);
        page->refreshNow();
        QApplication::processEvents();
    }
    EXPECT_EQ(inserts.count(), 6); // each refresh inserted its line and its cue, nothing more
    EXPECT_EQ(child<SelectableText>("detailsText"), text);
    EXPECT_EQ(text->textCursor().selectedText(), QStringLiteral("Receiver"));
    EXPECT_EQ(page->state().selected(), model->log().back().id);
}

TEST_F(ActivityPageTest, AnAddressWithNowhereToBreakWrapsInsideTheDetails) {
    const QString address = unbrokenAddress(longestAddressBytes);
    model->updateCue(model->receiveCue(address, std::nullopt), CueActivity::Status::unknown);
    show(QSize(900, 640));
    clickRecord(model->cues().front().id);
    QApplication::processEvents();
    auto* scroll = child<CardScrollArea>("activityDetailsScroll")->scrollArea();
    auto* shown = child<SelectableText>("detailsAddress");
    EXPECT_EQ(shown->text(), address);
    EXPECT_LE(scroll->widget()->minimumSizeHint().width(), scroll->viewport()->width());
    EXPECT_LE(shown->mapTo(scroll->viewport(), QPoint(shown->width(), 0)).x(), scroll->viewport()->width());
    EXPECT_GT(shown->height(), 2 * shown->fontMetrics().lineSpacing());
}

TEST(CueRowLayout, KeepsTheDurationAndStatusWholeAndShortensTheNameAndAddress) {
    CueActivity cue;
    cue.time = QDateTime::currentDateTimeUtc();
    cue.name = QStringLiteral("Bring the lighting desk's second preset bank to the front and recall it");
    cue.address = QStringLiteral("/venue/main-hall/stage-left/lighting-desk/preset-bank-2/recall");
    cue.status = CueActivity::Status::completed;
    // Rows as narrow as the Overview's recent cues and the Activity list at the smallest window.
    for (const int width : {360, 420, 520}) {
        for (const auto milliseconds : {24.7, 72.5, 1234.5}) {
            cue.duration = std::chrono::microseconds(qint64(milliseconds * 1000));
            const auto layout = ActivityRowPainter::layoutCueRow(QRect(0, 0, width, 40), cue);
            EXPECT_EQ(layout.durationText, QString::number(milliseconds, 'f', 1) + QStringLiteral(" ms"));
            EXPECT_GE(layout.duration.width(),
                      QFontMetricsF(ActivityRowPainter::timeFont()).horizontalAdvance(layout.durationText));
            EXPECT_GE(layout.status.width(), ActivityRowPainter::statusWidth(cue.status));
            EXPECT_TRUE(layout.nameText.endsWith(QChar(0x2026))) << layout.nameText.toStdString();
            EXPECT_LE(layout.name.right(), layout.duration.left());
            EXPECT_LE(layout.duration.right(), layout.status.left());
        }
    }
}

} // namespace
