#pragma once

#include "VarnelCore/ActionRequest.hpp"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// The presentation program that the built-in presentation requests drive: LibreOffice Impress here.
class Presenter {
public:
    // Whether the presentation program can be driven now.
    enum class ControlState {
        connected,      // running and accepting this program
        notRunning,     // not running
        acceptsAtStart, // not running, and it will accept this program when it starts
        notAccepting,   // running without accepting this program
        unavailable,    // cannot be driven on this computer (a package is missing)
    };

    // A probe's refusal when the presenter was asked and is in the other state. Any other refusal of a probe means
    // the presenter could not be asked, and says why in the presenter's own words.
    static inline const QString notPresenting = QStringLiteral("Impress is not presenting.");
    static inline const QString stillPresenting = QStringLiteral("Impress is still presenting.");

    virtual ~Presenter() = default;

    // Carries out one request, bounded in time. None on success, else the sentence saying why not. Main thread.
    virtual QCoro::Task<std::optional<QString>> perform(PresenterRequest request) = 0;
    // Whether the presentation program runs: a quick look that asks it nothing and starts nothing. Any thread.
    virtual bool isRunning() const = 0;
};
