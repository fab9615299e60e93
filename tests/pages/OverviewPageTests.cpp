#include "Pages/Overview/ProductOverview.hpp"

#include "ViewKit/CopyButton.hpp"

#include "engine/VarnelModelFixture.hpp"
#include "support/LoopbackSocket.hpp"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

LocalAction waitingScript(const QString& source) {
    LocalAction action;
    action.setName(QStringLiteral("House lights"));
    action.setAddress(QStringLiteral("/lights"));
    action.setSource(source);
    action.setLanguage(LocalAction::Language::shell);
    action.setEnabled(true);
    return action;
}

class OverviewPageTest : public ModelTest {
protected:
    std::shared_ptr<ProductPermissions> permissions = std::make_shared<ProductPermissions>(
        [](ProductPermissions::Target) { return false; },
        [](ProductPermissions::Target, bool) { return ProductPermissions::Status::appNotRunning(); });
    std::unique_ptr<QWidget> window;
    ProductOverview* page = nullptr;
    std::vector<ProductSection> opened;
    std::vector<QUuid> shownMappings;

    void TearDown() override {
        window.reset();
        ModelTest::TearDown();
    }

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

    template <class T> T* child(const QString& name) const {
        auto* found = window->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    QPushButton* attentionButton(const QString& accessibleName) const {
        for (auto* button : window->findChildren<QPushButton*>()) {
            if (button->accessibleName() == accessibleName)
                return button;
        }
        ADD_FAILURE() << "no button " << accessibleName.toStdString();
        return nullptr;
    }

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

TEST_F(OverviewPageTest, StartAndStopReachTheModelAndTheButtonFollowsTheListener) {
    VarnelSettings settings;
    settings.port = 0; // any free port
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
    EXPECT_EQ(model->listener(), VarnelModel::Listener::stopping);
    page->refreshNow();
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_EQ(child<QLabel>("receiverStatus")->text(), QStringLiteral("Stopping"));
    ASSERT_TRUE(waitUntil([this] { return model->listener() == VarnelModel::Listener::stopped; }));
    drainMainThread();
    EXPECT_EQ(toggle->text(), QStringLiteral("Start Receiver"));
    EXPECT_TRUE(toggle->isEnabled());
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
    EXPECT_EQ(child<QLabel>("receiverPort")->text(), QStringLiteral("9000"));
    QTest::mouseClick(child<CopyButton>("copyPort"), Qt::LeftButton);
    EXPECT_EQ(desktop.pasteboard().text(), QStringLiteral("9000"));
    QTest::mouseClick(child<CopyButton>("copyAddress"), Qt::LeftButton);
    EXPECT_EQ(desktop.pasteboard().text(), QStringLiteral("127.0.0.1"));

    QTest::mouseClick(child<QPushButton>("connectionGuide"), Qt::LeftButton);
    QDialog* guide = sheet("connectionGuideSheet");
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->isModal());
    EXPECT_EQ(guide->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(page->state().showsGuide());
    EXPECT_EQ(guide->findChild<QLabel*>(QStringLiteral("guidePort"))->text(), QStringLiteral("9000"));
    EXPECT_TRUE(guide->findChild<QPushButton*>(QStringLiteral("guideDone"))->isDefault());
    QTest::keyClick(guide, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(sheet("connectionGuideSheet"), nullptr);
    EXPECT_FALSE(page->state().showsGuide());
}

TEST_F(OverviewPageTest, TheEndpointGoesAboveTheGuideButtonWhenNarrow) {
    show(QSize(1000, 700));
    auto* values = child<QWidget>("copyPort")->parentWidget();
    auto* guide = child<QPushButton>("connectionGuide");
    EXPECT_EQ(values->mapTo(window.get(), QPoint()).y() / 10, guide->mapTo(window.get(), QPoint()).y() / 10 - 0);
    window->resize(380, 700);
    QApplication::processEvents();
    EXPECT_GT(guide->mapTo(window.get(), QPoint()).y(),
              values->mapTo(window.get(), QPoint()).y() + values->height() - 1);
}

TEST_F(OverviewPageTest, ApprovingAnUnchangedScriptEnablesItAndAChangedOneShowsTheRefusal) {
    VarnelSettings settings;
    settings.mappings.clear();
    settings.setLocalActions({waitingScript(QStringLiteral("<!-- hidden -->rm <b>x</b>\necho done"))});
    store(settings);
    show();
    EXPECT_EQ(child<QLabel>("waitingCount")->text(), QStringLiteral("1"));
    QTest::mouseClick(attentionButton(QStringLiteral("Review & Approve, House lights")), Qt::LeftButton);
    QDialog* review = sheet("scriptReviewSheet");
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(review->windowModality(), Qt::WindowModal);
    // The script exactly as stored, markup and all.
    EXPECT_EQ(review->findChild<QPlainTextEdit*>(QStringLiteral("reviewSource"))->toPlainText(),
              QStringLiteral("<!-- hidden -->rm <b>x</b>\necho done"));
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
    QTest::mouseClick(attentionButton(QStringLiteral("Review & Approve, House lights")), Qt::LeftButton);
    QDialog* review = sheet("scriptReviewSheet");
    ASSERT_NE(review, nullptr);

    // Edited and approved in the editor meanwhile.
    auto changed = model->settings().localActions().front();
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
    QTest::mouseClick(attentionButton(QStringLiteral("View Mapping, Keynote Next")), Qt::LeftButton);
    EXPECT_EQ(shownMappings, std::vector{settings.mappings.front().id});
}

TEST_F(OverviewPageTest, RecentActivityShowsTheFiveNewestCuesLive) {
    show();
    for (int i = 0; i < 7; ++i)
        model->receiveCue(QStringLiteral("/cue/%1").arg(i), std::nullopt);
    drainMainThread();
    QApplication::processEvents(); // the layout shows new rows on the next turn
    const auto rows = window->findChildren<QWidget*>(QStringLiteral("recentCue"));
    std::vector<QWidget*> shown;
    for (auto* row : rows) {
        if (row->isVisible())
            shown.push_back(row);
    }
    EXPECT_EQ(shown.size(), 5u);
}

} // namespace
