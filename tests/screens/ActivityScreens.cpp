#include "screens/Screens.hpp"

#include "Pages/Activity/ProductActivity.hpp"
#include "Pages/Activity/State/ActivityListModel.hpp"

#include <QLineEdit>
#include <QListView>

namespace {

// More of what a show leaves behind: a blocked sequence, an unknown address, tests and a handoff's trace.
void addActivity(VarnelModel& model) {
    const QUuid stop = model.receiveCue(QStringLiteral("/keynote/stop"), QStringLiteral("Keynote Stop"));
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
    model.record(
        QStringLiteral("ZEDI output \u00B7 Accessibility permission is required to restore the output window."));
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

std::vector<ScreenShot> activityShots() {
    return {
        {"activity-wide-details", QSize(980, 660),
         [](ScreenContext& context) { return activityPage(context, {}, true); }},
        {"activity-narrow-details", QSize(640, 700),
         [](ScreenContext& context) { return activityPage(context, {}, true); }},
        {"activity-list", QSize(760, 600), [](ScreenContext& context) { return activityPage(context, {}, false); }},
        {"activity-no-match", QSize(760, 480),
         [](ScreenContext& context) { return activityPage(context, QStringLiteral("no such cue"), false); }},
    };
}

} // namespace

QUORVEL_SCREENS(Activity, activityShots());
