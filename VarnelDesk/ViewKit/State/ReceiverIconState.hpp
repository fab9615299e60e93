#pragma once

#include <QString>

#include <optional>

// What the tray icon shows of the receiver; the raw value is the spoken status.
enum class ReceiverIconState { stopped, running, error };

// "Receiver stopped", "Receiver running", "Receiver error".
QString rawValue(ReceiverIconState state);
std::optional<ReceiverIconState> receiverIconStateFromRawValue(const QString& text);
