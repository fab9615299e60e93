#pragma once

#include "Runtime/Notice.hpp"
#include "VarnelCore/VisualAction.hpp"

#include <QPushButton>

#include <functional>
#include <optional>

class QKeyEvent;

// The shortcut recorder: a push button that, once clicked, takes the next key press as the shortcut to send.
// Escape cancels, a key it cannot store is refused with a beep, and losing focus ends the recording. While it
// records it takes key combinations before any shortcut of the window does.
//
// Keys are read by their physical position: the X keycode (the event's native scan code) through KeyCodeTable,
// else the keysym; modifiers Shift, Control, Alt and Super become the stored Shift, Control, Alt and Super bits.
class RecorderButton : public QPushButton {
    Q_OBJECT

public:
    explicit RecorderButton(QWidget* parent = nullptr);

    const std::optional<RecordedShortcut>& shortcut() const { return m_shortcut; }
    // The host's value, shown while not recording.
    void setShortcut(const std::optional<RecordedShortcut>& shortcut);
    bool isRecording() const { return m_recording; }
    void startRecording();

    // The stored key code of a key event; none for keys without one (they are refused).
    static std::optional<quint16> keyCode(const QKeyEvent& event);
    static quint64 flags(Qt::KeyboardModifiers modifiers);
    // What the key types without Control, Alt or Super.
    static QString characters(const QKeyEvent& event);

signals:
    void recorded(const RecordedShortcut& shortcut);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // While recording it reads as listening: the accent edge on a tinted field, a red dot before the prompt.
    void paintEvent(QPaintEvent* event) override;

private:
    void stopRecording();
    void updateTitle();

    std::optional<RecordedShortcut> m_shortcut;
    bool m_recording = false;
    Notice::Subscription m_layoutChanges;
};
