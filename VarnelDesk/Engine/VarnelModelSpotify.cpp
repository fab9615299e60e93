#include "Engine/VarnelModel.hpp"

#include "Executors/SpotifyFadeController.hpp"

#include <QPointer>

#include <algorithm>
#include <limits>

namespace {

// Texts the controller completes a cue with when it did not run it, or stopped it for a newer one.
bool marksSkipped(const QString& text) {
    return text.startsWith(QLatin1StringView("Superseded")) || text.startsWith(QLatin1StringView("Discarded")) ||
           text.startsWith(QLatin1StringView("Skipped")) || text == QLatin1StringView("Already running");
}

} // namespace

void VarnelModel::submitSpotify(const Mapping& mapping, const SpotifyRequest& request, const QString& label,
                                bool fromOSC, std::optional<QUuid> cueID) {
    updateCue(cueID, CueActivity::Status::running, std::nullopt);
    record(QStringLiteral("Running ") + label + QLatin1Char('.'), cueID);

    // Both closures hold the model weakly: a waiting Spotify cue never keeps it alive.
    const QPointer<VarnelModel> model(this);
    auto stillValid = [model, fromOSC, mapping] {
        if (!fromOSC)
            return true;
        if (!model || model->listener() != Listener::listening)
            return false;
        const Mapping* current = model->table().find(mapping.address);
        return current && *current == mapping;
    };
    auto completed = [model, cueID, label](std::optional<QString> text) {
        if (!model)
            return;
        if (!text) {
            model->updateCue(cueID, CueActivity::Status::completed, std::nullopt);
            model->record(QStringLiteral("Completed ") + label + QLatin1Char('.'), cueID);
            return;
        }
        const auto status = marksSkipped(*text)                           ? CueActivity::Status::skipped
                            : SpotifyFadeController::isQuitting(*text)    ? CueActivity::Status::cancelled
                            : SpotifyFadeController::isWithoutFade(*text) ? CueActivity::Status::incomplete
                                                                          : CueActivity::Status::failed;
        model->updateCue(cueID, status, *text);
        model->record(label + QStringLiteral(" \u00B7 ") + *text, cueID);
    };
    const int tenths = int(std::clamp<qint64>(mapping.spotifyFadeTenths(), 0, std::numeric_limits<int>::max()));
    spotify().submit(request, tenths, fromOSC, std::move(stillValid), std::move(completed));
}
