/*
 * Checks the overview page against a live model: its counts, the receiver's start and stop, the
 * attention list with its script reviews, the links and the recent cues. show() puts the page in a
 * window over the stored settings; page->refreshNow() then brings the labels up to the model
 * without waiting for the page to do so itself. Rows of the attention list are found by title and
 * button text and clicked by position. Links leave the sections and mapping ids they were given in
 * two vectors, so no other page is needed.
 */
#include "Pages/Overview/AttentionList.hpp"
#include "Pages/Overview/ProductOverview.hpp"
#include "Pages/Overview/State/AttentionListModel.hpp"

#include "ViewKit/CopyButton.hpp"
#include "ViewKit/ProductColumns.hpp"
#include "ViewKit/ScriptSourceView.hpp"

#include "engine/VarnelModelFixture.hpp"
#include "support/LoopbackSocket.hpp"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Enabled but never approved, which is the state that puts a script on the attention card.
LocalAction waitingScript(const QString& source) {
    LocalAction action;
    action.setName(QStringLiteral("House lights"));
    action.setAddress(QStringLiteral("/lights"));
    action.setSource(source);
    action.setLanguage(LocalAction::Language::shell);
    action.setEnabled(true);
    return action;
}

// Every enabled script waits for approval after a launch: a long attention card is the usual one.
VarnelSettings waitingScripts(int count) {
    VarnelSettings settings;
    settings.mappings.clear();
    QList<LocalAction> scripts;
    // Names, addresses and sources carry the index, so "Script 7" is told from its neighbours by
    // its address /script/7. The mappings are cleared above so that the rows come from the scripts
    // alone.
    for (int i = 0; i < count; ++i) {
        LocalAction action = waitingScript(QStringLiteral("echo %1").arg(i));
        action.setName(QStringLiteral("Script %1").arg(i));
        action.setAddress(QStringLiteral("/script/%1").arg(i));
        scripts.append(action);
    }
    settings.setLocalActions(scripts);
    return settings;
}

// Counts every change a model can announce.
struct ModelChanges {
    // The spies start counting when this is built, so build it after the set-up whose changes
    // don't matter. The parts stay public to let a test tell a removal from a reset, which count()
    // adds together.
    explicit ModelChanges(const QAbstractItemModel* model)
        : inserted(model, &QAbstractItemModel::rowsInserted), removed(model, &QAbstractItemModel::rowsRemoved),
          moved(model, &QAbstractItemModel::rowsMoved), changed(model, &QAbstractItemModel::dataChanged),
          reset(model, &QAbstractItemModel::modelReset), layout(model, &QAbstractItemModel::layoutChanged) {}
    qsizetype count() const {
        return inserted.size() + removed.size() + moved.size() + changed.size() + reset.size() + layout.size();
    }
    QSignalSpy inserted, removed, moved, changed, reset, layout;
};

// Owns a window with the page inside. Permissions come from lambdas instead of the system; the
// probe reads `answer` when it is asked, so a test can set it before showing the page.
class OverviewPageTest : public ModelTest {
protected:
    // What every probe answers.
    ProductPermissions::Status answer = ProductPermissions::Status::appNotRunning();
    std::shared_ptr<ProductPermissions> permissions = std::make_shared<ProductPermissions>(
        [](ProductPermissions::Target) { return false; },
        [this](ProductPermissions::Target, ProductPermissions::ProbeKind) { return answer; });
    std::unique_ptr<QWidget> window;
    // Belongs to `window` as a child widget, so it is valid only while that window is.
    ProductOverview* page = nullptr;
    std::vector<ProductSection> opened;
    std::vector<QUuid> shownMappings;

    // The page was built over *model and *permissions, so the window that holds it goes first.
    void TearDown() override {
        window.reset();
        ModelTest::TearDown();
    }

    // May be called more than once: the model is made the first time only, and each call replaces
    // the window and the page. Store the settings before the first call, as the model is not made
    // again for later ones.
    ProductOverview& show(QSize size = QSize(900, 700)) {
        if (!model)
            makeModel();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page = new ProductOverview(
            *model, *permissions, [this](ProductSection section) { opened.push_back(section); },
            [this](QUuid id) { shownMappings.push_back(id); }, window.get());
        layout->addWidget(page);
        window->resize(size);
        window->show();
        QApplication::processEvents();
        page->refreshNow();
        return *page;
    }

    // Records a failure with the name and still returns null, because gtest's ASSERT macros work
    // only in functions that return void.
    template <class T> T* child(const QString& name) const {
        auto* found = window->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    AttentionList* attention() const { return child<AttentionList>(QStringLiteral("attentionList")); }
    // A long card lists a few rows; its button lists them all.
    void showAllAttention() {
        // Presses the button that lists every row and waits until the page has grown to hold them.
        // Needs a document with more rows than OverviewState::attentionShown, because the
        // shortened count is checked before the press. A failed ASSERT leaves only this helper,
        // not the calling test.
        auto* toggle = child<QPushButton>(QStringLiteral("attentionToggle"));
        ASSERT_TRUE(toggle->isVisible());
        EXPECT_EQ(attention()->model()->rowCount(), OverviewState::attentionShown);
        QTest::mouseClick(toggle, Qt::LeftButton);
        drainMainThread();
        EXPECT_EQ(toggle->text(), QStringLiteral("Show Fewer"));
        // The page lays the longer card out before anything is scrolled into view.
        ASSERT_TRUE(waitUntil([this] {
            // Layout requests are sent by hand on each try, as the new height has to travel from
            // the list through the card to the scrolled content.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const QWidget* content = child<QScrollArea>(QStringLiteral("overviewScroll"))->widget();
            return attention()->height() >= attention()->sizeHint().height() &&
                   content->height() > attention()->height() &&
                   attention()->model()->rowCount() > OverviewState::attentionShown;
        }));
    }
    // The attention row with that title whose button reads `button`.
    QModelIndex attentionRow(const QString& title, const QString& button) const {
        // Both the title and the button text have to match, so a row of another kind under the
        // same title isn't taken for it. No match records a failure and gives an invalid index.
        const auto* rows = attention()->model();
        for (int row = 0; row < rows->rowCount(); ++row) {
            const QModelIndex index = rows->index(row, 0);
            if (index.data().toString() == title && index.data(AttentionListModel::buttonRole).toString() == button)
                return index;
        }
        ADD_FAILURE() << "no row " << title.toStdString() << " with " << button.toStdString();
        return {};
    }
    QPoint buttonCentre(const QModelIndex& row) const { return attention()->buttonRect(row).center(); }
    // The list draws its buttons itself, so there is no child widget to press: the click goes to
    // the viewport at the centre of the row's button rectangle.
    void clickAttention(const QString& title, const QString& button) {
        QTest::mouseClick(attention()->viewport(), Qt::LeftButton, {}, buttonCentre(attentionRow(title, button)));
    }

    // Skips hidden dialogs, since a closed sheet can remain a child of the page until it is
    // deleted. Null therefore means that no such sheet is open.
    QDialog* sheet(const char* name) const {
        for (auto* dialog : page->findChildren<QDialog*>(QLatin1String(name))) {
            if (dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }
};

TEST_F(OverviewPageTest, AFreshDocumentCountsNothingAndHasNoAttentionCard) {
    VarnelSettings settings;
    settings.mappings.clear();
    store(settings);
    show();
    EXPECT_EQ(child<QLabel>("enabledCount")->text(), QStringLiteral("0"));
    EXPECT_EQ(child<QLabel>("waitingCount")->text(), QStringLiteral("0"));
    EXPECT_EQ(child<QLabel>("blockedCount")->text(), QStringLiteral("0"));
    EXPECT_FALSE(child<QWidget>("attentionCard")->isVisible());
    EXPECT_EQ(child<QLabel>("recentEmpty")->text(), QStringLiteral("No incoming OSC cues yet."));
    EXPECT_GT(child<QWidget>("readinessCard")->height(), 60);
    EXPECT_GT(child<QWidget>("permissionTile")->height(), 60);
}

// The cards sit side by side or stack by the page's width alone, however long a status line reads.
TEST_F(OverviewPageTest, TheReadinessAndPermissionCardsArrangeByWidthNotByTheLengthOfAStatus) {
    // Two statuses of very different length are tried at two widths; 900 has to give columns and
    // 560 a stack for both.
    for (const auto& status :
         {ProductPermissions::Status::allowed(), ProductPermissions::Status::acceptsAtStart().withFailure(
                                                     QStringLiteral("LibreOffice refused the connection setting."))}) {
        answer = status;
        // New permissions for each status, so no answer remembered from the round before is shown.
        permissions = std::make_shared<ProductPermissions>(
            [](ProductPermissions::Target) { return false; },
            [this](ProductPermissions::Target, ProductPermissions::ProbeKind) { return answer; });
        for (const int width : {900, 560}) {
            show(QSize(width, 700));
            auto* automation = child<QLabel>("automationLabel");
            // The answer to a probe may arrive later, so the page is refreshed until the label
            // carries this status; measuring earlier would test the old text.
            ASSERT_TRUE(waitUntil([&] {
                page->refreshNow();
                return automation->text().contains(status.label(ProductPermissions::Target::keynote));
            }));
            // The new text's size travels up one layout at a time: label, card, columns, page.
            for (int depth = 0; depth < 4; ++depth)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            auto* columns = page->findChild<ProductColumns*>();
            EXPECT_EQ(columns->isSideBySide(), width == 900) << automation->text().toStdString() << " at " << width;
            // Wrapped, never cut.
            EXPECT_GE(automation->height(), automation->heightForWidth(automation->width()));
        }
    }
}

TEST_F(OverviewPageTest, StartAndStopReachTheModelAndTheButtonFollowsTheListener) {
    VarnelSettings settings;
    // Starting really binds the port, so a free one is asked for rather than a fixed number that
    // may be in use.
    settings.port = LoopbackSocket::freePort();
    store(settings);
    show();
    auto* toggle = child<QPushButton>("receiverToggle");
    EXPECT_EQ(toggle->text(), QStringLiteral("Start Receiver"));
    EXPECT_EQ(child<QLabel>("receiverStatus")->text(), QStringLiteral("Stopped"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_EQ(model->listener(), VarnelModel::Listener::listening);
    page->refreshNow();
    EXPECT_EQ(toggle->text(), QStringLiteral("Stop Receiver"));
    EXPECT_EQ(child<QLabel>("receiverStatus")->text(), QStringLiteral("Listening"));

    QTest::mouseClick(toggle, Qt::LeftButton);
    // Starting is done when the click returns, but stopping takes two steps: `stopping` at once,
    // `stopped` only after a wait. In between the button is off, so no second stop can be asked
    // for.
    EXPECT_EQ(model->listener(), VarnelModel::Listener::stopping);
    page->refreshNow();
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_EQ(child<QLabel>("receiverStatus")->text(), QStringLiteral("Stopping"));
    ASSERT_TRUE(waitUntil([this] { return model->listener() == VarnelModel::Listener::stopped; }));
    drainMainThread();
    // No refreshNow() here: the page has to take up the end of the stop by itself.
    EXPECT_EQ(toggle->text(), QStringLiteral("Start Receiver"));
    EXPECT_TRUE(toggle->isEnabled());
}

TEST_F(OverviewPageTest, StopFromTheKeyboardKeepsTheFocusOnTheButtonWhileTheReceiverStops) {
    VarnelSettings settings;
    settings.port = LoopbackSocket::freePort();
    store(settings);
    show();
    auto* toggle = child<QPushButton>("receiverToggle");
    toggle->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(toggle->hasFocus());
    QTest::keyClick(toggle, Qt::Key_Space);
    ASSERT_EQ(model->listener(), VarnelModel::Listener::listening);
    page->refreshNow();

    QTest::keyClick(toggle, Qt::Key_Space);
    ASSERT_EQ(model->listener(), VarnelModel::Listener::stopping);
    page->refreshNow();
    // Qt takes the focus away from a widget that is disabled, which would leave a keyboard user
    // without a place on the page. The focus must stay here through the whole stop.
    EXPECT_TRUE(toggle->hasFocus());
    EXPECT_EQ(toggle->text(), QStringLiteral("Stop Receiver"));
    // While it stops, a press does nothing: the receiver stops once.
    QTest::keyClick(toggle, Qt::Key_Space);
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return model->listener() == VarnelModel::Listener::stopped; }));
    drainMainThread();
    EXPECT_EQ(toggle->text(), QStringLiteral("Start Receiver"));
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_TRUE(toggle->hasFocus());
    // Had one of the extra presses been kept for later, the receiver would be starting or running
    // again.
    EXPECT_EQ(model->listener(), VarnelModel::Listener::stopped);
}

TEST_F(OverviewPageTest, ARefusedStartShowsTheErrorAndOffersStartAgain) {
    const LoopbackSocket taken; // holds the port
    VarnelSettings settings;
    settings.port = taken.port();
    store(settings);
    show();
    QTest::mouseClick(child<QPushButton>("receiverToggle"), Qt::LeftButton);
    ASSERT_EQ(model->listener(), VarnelModel::Listener::stopped);
    ASSERT_TRUE(model->receiverError());
    page->refreshNow();
    EXPECT_EQ(child<QLabel>("receiverStatus")->text(), QStringLiteral("Receiver error"));
    EXPECT_EQ(child<QLabel>("receiverError")->text(), *model->receiverError());
    EXPECT_TRUE(child<QLabel>("receiverError")->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(child<QPushButton>("receiverToggle")->text(), QStringLiteral("Start Receiver"));
}

TEST_F(OverviewPageTest, TheEndpointCopiesAsPlainDigitsAndTheGuideClosesOnReturn) {
    VarnelSettings settings;
    settings.port = 9000;
    store(settings);
    show();
    // Without a group separator, as "9,000" would be no use in another program's port field.
    EXPECT_EQ(child<QLabel>("receiverPort")->text(), QStringLiteral("9000"));
    QTest::mouseClick(child<CopyButton>("copyPort"), Qt::LeftButton);
    EXPECT_EQ(desktop.clipboard().text(), QStringLiteral("9000"));
    QTest::mouseClick(child<CopyButton>("copyAddress"), Qt::LeftButton);
    EXPECT_EQ(desktop.clipboard().text(), QStringLiteral("127.0.0.1"));

    QTest::mouseClick(child<QPushButton>("connectionGuide"), Qt::LeftButton);
    QDialog* guide = sheet("connectionGuideSheet");
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->isModal());
    EXPECT_EQ(guide->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(page->state().showsGuide());
    EXPECT_EQ(guide->findChild<QLabel*>(QStringLiteral("guidePort"))->text(), QStringLiteral("9000"));
    // The address and the port end in one column, before copy buttons of one width.
    EXPECT_EQ(guide->findChild<QWidget*>(QStringLiteral("guideCopyAddress"))->width(),
              guide->findChild<QWidget*>(QStringLiteral("guideCopyPort"))->width());
    EXPECT_TRUE(guide->findChild<QPushButton*>(QStringLiteral("guideDone"))->isDefault());
    // Sent to the sheet itself, not to a button: Return reaches Done because that is the default
    // one. The state is checked as well, or the sheet might be gone while the page still counts it
    // as open.
    QTest::keyClick(guide, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(sheet("connectionGuideSheet"), nullptr);
    EXPECT_FALSE(page->state().showsGuide());
}

TEST_F(OverviewPageTest, TheEndpointGoesAboveTheGuideButtonWhenNarrow) {
    show(QSize(1000, 700));
    auto* values = child<QWidget>("copyPort")->parentWidget();
    auto* guide = child<QPushButton>("connectionGuide");
    // Dividing by ten lets the tops differ by a few pixels and still count as one line: 203 and
    // 208 both give 20.
    EXPECT_EQ(values->mapTo(window.get(), QPoint()).y() / 10, guide->mapTo(window.get(), QPoint()).y() / 10 - 0);
    window->resize(380, 700);
    QApplication::processEvents();
    EXPECT_GT(guide->mapTo(window.get(), QPoint()).y(),
              values->mapTo(window.get(), QPoint()).y() + values->height() - 1);
}

TEST_F(OverviewPageTest, ApprovingAnUnchangedScriptEnablesItAndAChangedOneShowsTheRefusal) {
    VarnelSettings settings;
    settings.mappings.clear();
    const QString stored = QStringLiteral("<!-- hidden -->rm <b>x</b>\necho done\r#;rm y");
    settings.setLocalActions({waitingScript(stored)});
    store(settings);
    show();
    EXPECT_EQ(child<QLabel>("waitingCount")->text(), QStringLiteral("1"));
    clickAttention(QStringLiteral("House lights"), QStringLiteral("Review & Approve"));
    QDialog* review = sheet("scriptReviewSheet");
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(review->windowModality(), Qt::WindowModal);
    // The script exactly as stored, markup and all, its lone CR shown and breaking no line, as for sh.
    auto* source = qobject_cast<ScriptSourceView*>(review->findChild<QPlainTextEdit*>(QStringLiteral("reviewSource")));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->source(), stored);
    // The line feed stays a line break, while the CR is drawn as its name between thin spaces
    // (U+2009). This is why the drawn text differs from source(), which is what was stored.
    EXPECT_EQ(source->toPlainText(), QStringLiteral("<!-- hidden -->rm <b>x</b>\necho done\u2009CR\u2009#;rm y"));
    EXPECT_EQ(review->findChild<QLabel*>(QStringLiteral("reviewAddress"))->text(),
              QStringLiteral("/lights \u00B7 Shell"));

    QTest::mouseClick(review->findChild<QPushButton*>(QStringLiteral("approveRevision")), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(sheet("scriptReviewSheet"), nullptr);
    EXPECT_TRUE(model->settings().localActions().front().isApproved());
    page->refreshNow();
    EXPECT_EQ(child<QLabel>("waitingCount")->text(), QStringLiteral("0"));
    EXPECT_FALSE(child<QWidget>("attentionCard")->isVisible());
}

TEST_F(OverviewPageTest, AScriptChangedWhileUnderReviewIsRefusedAndTheNextReviewStartsClean) {
    VarnelSettings settings;
    settings.mappings.clear();
    settings.setLocalActions({waitingScript(QStringLiteral("echo one"))});
    store(settings);
    show();
    clickAttention(QStringLiteral("House lights"), QStringLiteral("Review & Approve"));
    QDialog* review = sheet("scriptReviewSheet");
    ASSERT_NE(review, nullptr);

    // Edited and approved in the editor meanwhile.
    auto changed = model->settings().localActions().front();
    // Changes the script behind the open sheet, which was opened on "echo one". The press on
    // approve below is meant for that text; taken for the stored one, it would cover a script the
    // user never read.
    changed.setSource(QStringLiteral("echo two"));
    changed.approve();
    model->saveLocalAction(changed);

    QTest::mouseClick(review->findChild<QPushButton*>(QStringLiteral("approveRevision")), Qt::LeftButton);
    auto* error = review->findChild<QLabel*>(QStringLiteral("reviewError"));
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("This script changed. Close the review and open it again."));
    // The refusal approved nothing of what the review showed.
    EXPECT_EQ(model->settings().localActions().front().source(), QStringLiteral("echo two"));
    EXPECT_TRUE(review->isVisible());

    QTest::mouseClick(review->findChild<QPushButton*>(QStringLiteral("reviewCancel")), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(sheet("scriptReviewSheet"), nullptr);
    // Cancelling clears both the script under review and the error, so the refusal isn't shown on
    // the next sheet.
    EXPECT_EQ(page->state().approval(), std::nullopt);
    EXPECT_TRUE(page->state().approvalError().isEmpty());
}

TEST_F(OverviewPageTest, LinksOpenTheirSectionsAndMappings) {
    VarnelSettings settings;
    settings.mappings = {Mapping(QStringLiteral("/keynote/next"), Action::keynoteNext)};
    store(settings);
    show(); // Keynote is not installed on the fake desktop
    QTest::mouseClick(child<QPushButton>("openMappings"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>("managePermissions"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>("viewActivity"), Qt::LeftButton);
    EXPECT_EQ(opened, (std::vector{ProductSection::mappings, ProductSection::settings, ProductSection::activity}));
    clickAttention(QStringLiteral("Impress Next"), QStringLiteral("View Mapping"));
    // The id survives storing and loading, which lets the local document's mapping be compared
    // with what the page reported.
    EXPECT_EQ(shownMappings, std::vector{settings.mappings.front().id});
}

// Guided actions over the limit are not loaded: they are no enabled mappings, and the attention card opens the
// message that says why.
TEST_F(OverviewPageTest, APartNotLoadedCountsAsNothingAndItsRowTellsWhy) {
    VarnelSettings settings;
    settings.mappings = {Mapping(QStringLiteral("/keynote/next"), Action::keynoteNext)};
    QList<VisualAction> pages;
    // 200 is over the limit of 128, and then none of the actions is loaded, not the first 128. The
    // enabled count of 1 is the Keynote mapping alone.
    for (int i = 0; i < 200; ++i)
        pages.append(VisualAction(QStringLiteral("Page %1").arg(i), QStringLiteral("/page/%1").arg(i), QString(),
                                  VisualAction::Web{QUrl(QStringLiteral("https://example.org/"))}));
    settings.setVisualActions(pages);
    store(settings);
    show();
    EXPECT_EQ(child<QLabel>("enabledCount")->text(), QStringLiteral("1"));
    const QModelIndex row = attentionRow(QStringLiteral("Guided actions not loaded"), QStringLiteral("Show Details"));
    ASSERT_TRUE(row.isValid());
    EXPECT_EQ(row.row(), 0);
    EXPECT_EQ(row.data(AttentionListModel::detailRole).toString(),
              QStringLiteral("This show has 200 guided actions; Quorvel keeps at most 128."));

    clickAttention(QStringLiteral("Guided actions not loaded"), QStringLiteral("Show Details"));
    QMessageBox* box = nullptr;
    // The box may come up after the click has returned, so it is searched for until found; the
    // lambda stores the pointer and tests it in one go.
    ASSERT_TRUE(waitUntil([&] { return (box = page->findChild<QMessageBox*>(QStringLiteral("startupNotice"))); }));
    EXPECT_TRUE(waitUntil([&] { return box->isVisible(); }));
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text(), QStringLiteral("Quorvel did not load your guided actions."));
    box->close();
}

TEST_F(OverviewPageTest, RecentActivityShowsTheFiveNewestCuesLive) {
    show();
    for (int i = 0; i < 7; ++i)
        model->receiveCue(QStringLiteral("/cue/%1").arg(i), std::nullopt);
    drainMainThread();
    QApplication::processEvents(); // the layout shows new rows on the next turn
    // Counts only visible rows, because the page may hold row widgets it doesn't use at the
    // moment. Seven cues came in, so the five shown are at the limit of the card.
    const auto rows = window->findChildren<QWidget*>(QStringLiteral("recentCue"));
    std::vector<QWidget*> shown;
    for (auto* row : rows) {
        if (row->isVisible())
            shown.push_back(row);
    }
    EXPECT_EQ(shown.size(), 5u);
}

TEST_F(OverviewPageTest, CuesLeaveALongAttentionCardAndAPressOnItsButtonUntouched) {
    store(waitingScripts(VarnelSettings::mappingLimit));
    show();
    showAllAttention();
    AttentionList* list = attention();
    ASSERT_EQ(list->model()->rowCount(), VarnelSettings::mappingLimit);
    // Built after the list was opened in full, so those insertions aren't counted.
    const ModelChanges changes(list->model());

    // "Review & Approve" pressed, then cues arrive and are shown before the release.
    const QPersistentModelIndex pressed = attentionRow(QStringLiteral("Script 7"), QStringLiteral("Review & Approve"));
    // Worked out once and used for the press and the release: if a cue moved the rows or rebuilt
    // the list, the release would miss the button and no sheet would open.
    const QPoint at = buttonCentre(pressed);
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(list->isButtonDown(pressed));
    for (int i = 0; i < 10; ++i) {
        model->receiveCue(QStringLiteral("/cue/%1").arg(i), std::nullopt);
        // Drained after each cue, so the page has ten updates to get through and not one that
        // covers them all.
        drainMainThread();
    }
    EXPECT_FALSE(child<QLabel>(QStringLiteral("recentEmpty"))->isVisible()) << "the cues are shown";
    EXPECT_EQ(changes.count(), 0) << "a cue changes no attention row";
    EXPECT_EQ(list->model()->rowCount(), VarnelSettings::mappingLimit);
    EXPECT_TRUE(list->isButtonDown(pressed));

    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    QDialog* review = sheet("scriptReviewSheet");
    ASSERT_NE(review, nullptr) << "the click went through";
    EXPECT_EQ(review->findChild<QLabel*>(QStringLiteral("reviewAddress"))->text(),
              QStringLiteral("/script/7 \u00B7 Shell"));
}

TEST_F(OverviewPageTest, AFocusedAttentionButtonKeepsFocusThroughCuesAndChangesOfOtherRows) {
    store(waitingScripts(VarnelSettings::mappingLimit));
    show();
    showAllAttention();
    window->activateWindow();
    AttentionList* list = attention();
    list->setFocus(Qt::TabFocusReason);
    const QPersistentModelIndex focused = attentionRow(QStringLiteral("Script 20"), QStringLiteral("Review & Approve"));
    list->setCurrentIndex(focused);
    ASSERT_TRUE(list->hasFocus());

    for (int i = 0; i < 5; ++i)
        model->receiveCue(QStringLiteral("/cue/%1").arg(i), std::nullopt);
    drainMainThread();
    // Another row renamed and one above it deleted: the focused row moves up, in place.
    auto settings = model->settings();
    auto scripts = settings.localActions();
    // The rename should announce itself as one change and the deletion as one removal. Script 20
    // then goes from row 20 to 19, and the persistent index follows it.
    scripts[0].setName(QStringLiteral("Renamed"));
    scripts.removeAt(1);
    settings.setLocalActions(scripts);
    const ModelChanges changes(list->model());
    model->save(settings);
    drainMainThread();
    EXPECT_EQ(changes.removed.size(), 1);
    EXPECT_EQ(changes.changed.size(), 1);
    // A reset would also end with the right rows, but it would drop the current index and with it
    // the user's place in the list.
    EXPECT_EQ(changes.inserted.size() + changes.reset.size() + changes.layout.size(), 0);

    EXPECT_TRUE(list->hasFocus());
    EXPECT_EQ(list->currentIndex(), QModelIndex(focused));
    EXPECT_EQ(focused.row(), 19);
    // Space presses the button of the current row; the address shows that it is still Script 20's.
    QTest::keyClick(list, Qt::Key_Space);
    QDialog* review = sheet("scriptReviewSheet");
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(review->findChild<QLabel*>(QStringLiteral("reviewAddress"))->text(),
              QStringLiteral("/script/20 \u00B7 Shell"));
}

TEST_F(OverviewPageTest, ALongAttentionCardLeavesTheWheelToThePageAndRevealsTheCurrentRow) {
    store(waitingScripts(VarnelSettings::mappingLimit));
    show();
    showAllAttention();
    window->activateWindow();
    auto* scroll = child<QScrollArea>(QStringLiteral("overviewScroll"));
    AttentionList* list = attention();
    ASSERT_EQ(scroll->verticalScrollBar()->value(), 0);
    // Left to the page: Qt hands an ignored wheel event on to the parents (a synthetic one goes no further).
    const QPoint over(40, 40);
    // One step of a usual wheel, towards the user, with the list under the pointer. Shown in full,
    // the list has nothing of its own to scroll.
    QWheelEvent wheel(over, list->viewport()->mapToGlobal(over), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(list->viewport(), &wheel);
    EXPECT_FALSE(wheel.isAccepted());

    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_End);
    ASSERT_EQ(list->currentIndex().row(), VarnelSettings::mappingLimit - 1);
    const QRect last = list->visualRect(list->currentIndex());
    // The list is laid out at full height, so a row inside its own viewport may still be off the
    // screen. Mapping the rectangle into the page's viewport shows that the page itself scrolled.
    const QRect shown(list->viewport()->mapTo(scroll->viewport(), last.topLeft()), last.size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << "the current row is brought into view";
}

} // namespace
