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

    virtual ~Presenter() = default;

    // Carries out one request, bounded in time. None on success, else the sentence saying why not. Main thread.
    virtual QCoro::Task<std::optional<QString>> perform(PresenterRequest request) = 0;
};
