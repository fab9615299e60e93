#pragma once

#include "support/UnbrokenNames.hpp"

#include "Engine/MappingRow.hpp"
#include "Engine/VarnelModel.hpp"
#include "Pages/Activity/ProductActivity.hpp"
#include "Pages/Activity/State/ActivityListModel.hpp"
#include "Pages/Mappings/ProductMappings.hpp"
#include "ViewKit/SegmentedControl.hpp"
#include "ViewKit/State/ProductSection.hpp"
#include "bench/LargestDocument.hpp"

#include <QListView>
#include <QWidget>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

// The main window's pages as a user meets the longest names with nowhere to break, over the largest document: each
// shows a section and selects what brings those names into view.
struct UnbrokenPage {
    std::string name;
    ProductSection section;
    // Given the model and the main window, once the section is chosen.
    std::function<void(VarnelModel&, QWidget&)> arrange;
};

inline void PrintTo(const UnbrokenPage& page, std::ostream* out) {
    *out << page.name;
}

inline VarnelSettings unbrokenDocument() {
    return withUnbrokenNames(largestDocument(0, 4));
}

namespace UnbrokenArrangements {

// The Mappings page in the grid or the list, with the entry titled `title` selected (none for an empty title).
inline std::function<void(VarnelModel&, QWidget&)> mapping(bool grid, const QString& title) {
    return [grid, title](VarnelModel& model, QWidget& window) {
        auto* page = window.findChild<ProductMappings*>();
        page->state().chooseLayout(grid);
        for (const auto& row : MappingRow::all(model.settings())) {
            if (row.title() == title)
                page->setSelectedMapping(row.id());
        }
    };
}

// The Activity page after an unknown and a named cue and the unknown one's log line, with the named cue or the line
// selected.
inline std::function<void(VarnelModel&, QWidget&)> activity(bool selectLine) {
    return [selectLine](VarnelModel& model, QWidget& window) {
        const QString unknown = unbrokenAddress(longestAddressBytes, QLatin1Char('u'));
        model.updateCue(model.receiveCue(unknown, std::nullopt), CueActivity::Status::unknown);
        model.record(QStringLiteral("Unknown OSC address \u00B7 ") + unknown);
        const QUuid line = model.log().front().id; // the newest
        const QUuid named = model.receiveCue(unbrokenAddress(longestAddressBytes, QLatin1Char('n')),
                                             unbrokenText(longestNameBytes, QLatin1Char('C')));
        model.updateCue(named, CueActivity::Status::failed, unbrokenText(longestNameBytes, QLatin1Char('F')));
        auto* page = window.findChild<ProductActivity*>();
        if (selectLine) // the receiver's lines about cues are diagnostics
            page->findChild<SegmentedControl*>(QStringLiteral("activityMode"))->setCurrentIndex(1);
        page->refreshNow();
        auto* list = page->findChild<QListView*>(QStringLiteral("activityList"));
        const auto* rows = qobject_cast<const ActivityListModel*>(list->model());
        const int row = rows->rowOf(selectLine ? line : named);
        list->selectionModel()->select(rows->index(row), QItemSelectionModel::ClearAndSelect);
    };
}

} // namespace UnbrokenArrangements

inline std::vector<UnbrokenPage> unbrokenPages() {
    using namespace UnbrokenArrangements;
    const auto nothing = [](VarnelModel&, QWidget&) {};
    return {
        {"overview", ProductSection::overview, nothing},
        {"mappings-grid", ProductSection::mappings, mapping(true, {})},
        {"mappings-card", ProductSection::mappings, mapping(true, unbrokenText(longestNameBytes, QLatin1Char('G')))},
        {"mappings-detail", ProductSection::mappings, mapping(false, unbrokenText(longestNameBytes, QLatin1Char('M')))},
        {"mappings-sequence", ProductSection::mappings,
         mapping(false, unbrokenText(longestNameBytes, QLatin1Char('Q')))},
        {"activity-cue", ProductSection::activity, activity(false)},
        {"activity-line", ProductSection::activity, activity(true)},
        {"settings", ProductSection::settings, nothing},
    };
}
