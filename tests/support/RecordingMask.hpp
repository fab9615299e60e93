#pragma once

#include "Handoff/TransitionMask.hpp"

#include <QStringList>

// The audience mask's cancellations, without a window.
class RecordingMask final : public TransitionMask {
public:
    void cancel(const QString& reason) override {
        reasons.append(reason);
        TransitionMask::cancel(reason);
    }
    QStringList reasons;
};
