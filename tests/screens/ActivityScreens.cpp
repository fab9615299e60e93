#include "screens/Screens.hpp"

#include "Pages/Activity/ProductActivity.hpp"
#include "Pages/Activity/State/ActivityListModel.hpp"
#include "Shell/MainWindow.hpp"
#include "Shell/ProductWindow.hpp"

#include <QLineEdit>
#include <QListView>

namespace {

// More of what a show leaves behind: a blocked sequence, an unknown address, tests and a handoff's trace.
void addActivity(VarnelModel& model) {
    const QUuid stop = model.receiveCue(QStringLiteral("/keynote/stop"), QStringLiteral("Impress Stop"));
    model.updateCue(stop, CueActivity::Status::running);
    model.updateCue(stop, CueActivity::Status::completed);
    model.updateCue(model.receiveCue(QStringLiteral("/show/intro"), QStringLiteral("Intro sequence")),
                    CueActivity::Status::blocked,
                    QStringLiteral("Approve Say Hello in the editor before running this sequence."));
    model.updateCue(model.receiveCue(QStringLiteral("/lights/caf\u00E9"), std::nullopt), CueActivity::Status::unknown);
    model.record(
        QStringLiteral("Transition timing \u00B7 +412.5 ms \u00B7 \u039412.5 ms \u00B7 Stop returned successfully"));
    model.record(QStringLiteral("Completed Test \u00B7 Say Hello."));
    model.record(QStringLiteral("Receiver busy. Dropped 3 UDP packets."));
    model.record(QStringLiteral(
        "ZEDI output \u00B7 Quorvel could not restore the output window: the accessibility bus is off."));
}

std::unique_ptr<QWidget> activityPage(ScreenContext& context, const QString& query, bool selectFirstCue) {
    addActivity(context.model());
    auto page = std::make_unique<ProductActivity>(context.model());
    page->refreshNow();
    if (!query.isEmpty())
        page->findChild<QLineEdit*>(QStringLiteral("activitySearch"))->setText(query);
    if (selectFirstCue) {
        auto* list = page->findChild<QListView*>(QStringLiteral("activityList"));
        const auto* model = qobject_cast<const ActivityListModel*>(list->model());
        const int row = model->rowOf(context.model().cues().at(1).id);
        list->selectionModel()->select(model->index(row), QItemSelectionModel::ClearAndSelect);
    }
    return page;
}

// Cues with long names and addresses that took tens and thousands of milliseconds, the first selected.
void addLongActivity(ScreenContext& context) {
    VarnelModel& model = context.model();
    const auto timed = [&](const QString& address, const QString& name, std::chrono::microseconds took) {
        const QUuid id = model.receiveCue(address, name);
        model.updateCue(id, CueActivity::Status::running);
        context.desktop().clock().advance(took);
        model.updateCue(id, CueActivity::Status::completed);
        return id;
    };
    timed(QStringLiteral("/spotify/house-music/fade-in"), QStringLiteral("House music"),
          std::chrono::microseconds(1234500));
    timed(QStringLiteral("/keynote/next"), QStringLiteral("Impress Next"), std::chrono::microseconds(72500));
    timed(QStringLiteral("/venue/main-hall/stage-left/lighting-desk/preset-bank-2/recall-the-second-preset-and-fade"),
          QStringLiteral("Bring the lighting desk's second preset bank to the front, recall it and fade the house"),
          std::chrono::microseconds(24700));
}

// The main window on the Activity page with those cues, the newest selected, at a given size.
ScreenShot longShot(std::string name, QSize size) {
    return {std::move(name), size, [](ScreenContext& context) -> std::unique_ptr<QWidget> {
                addLongActivity(context);
                auto window = context.mainWindow(ProductSection::activity);
                if (auto* page = window->findChild<ProductActivity*>()) {
                    page->refreshNow();
                    auto* list = page->findChild<QListView*>(QStringLiteral("activityList"));
                    const auto* model = qobject_cast<const ActivityListModel*>(list->model());
                    const int row = model->rowOf(context.model().cues().at(0).id);
                    list->selectionModel()->select(model->index(row), QItemSelectionModel::ClearAndSelect);
                }
                return window;
            }};
}

// A web address that no browser opened: its sentence, and the opener's own words behind Show Output.
std::unique_ptr<QWidget> failedOpenPage(ScreenContext& context) {
    const QUuid id = context.model().receiveCue(QStringLiteral("/web/programme"), QStringLiteral("Open the programme"));
    context.model().updateCue(
        id, CueActivity::Status::failed,
        QStringLiteral("No web browser could open this address. Choose a default web browser in your desktop\u2019s "
                       "settings.\n\n/usr/bin/xdg-open: 882: x-www-browser: not found\n/usr/bin/xdg-open: 882: "
                       "firefox: not found\n/usr/bin/xdg-open: 882: iceweasel: not found"));
    auto page = std::make_unique<ProductActivity>(context.model());
    page->refreshNow();
    auto* list = page->findChild<QListView*>(QStringLiteral("activityList"));
    const auto* model = qobject_cast<const ActivityListModel*>(list->model());
    list->selectionModel()->select(model->index(model->rowOf(id)), QItemSelectionModel::ClearAndSelect);
    return page;
}

std::vector<ScreenShot> activityShots() {
    return {
        longShot("activity-long", MainWindow::defaultSize),
        longShot("activity-long-minimum", ProductWindow::minimumWindowSize),
        {"activity-wide-details", QSize(980, 660),
         [](ScreenContext& context) { return activityPage(context, {}, true); }},
        {"activity-narrow-details", QSize(640, 700),
         [](ScreenContext& context) { return activityPage(context, {}, true); }},
        {"activity-failed-open", QSize(980, 560), failedOpenPage},
        {"activity-list", QSize(760, 600), [](ScreenContext& context) { return activityPage(context, {}, false); }},
        {"activity-no-match", QSize(760, 480),
         [](ScreenContext& context) { return activityPage(context, QStringLiteral("no such cue"), false); }},
    };
}

} // namespace

QUORVEL_SCREENS(Activity, activityShots());
