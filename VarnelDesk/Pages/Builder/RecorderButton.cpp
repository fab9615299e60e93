/*
 * Turns one key press into a stored shortcut. A click or startRecording() sets m_recording; from
 * then on event() hands key presses straight to keyPressEvent(), which derives code, flags and
 * characters and lets ShortcutCapture::onKey() decide between cancelling, refusing and accepting.
 * m_recording also selects the title and the painting, so updateTitle() follows wherever it
 * changes. A recording ends by acceptance, by cancelling or by loss of focus, and just the first
 * replaces m_shortcut and emits recorded().
 */
#include "Pages/Builder/RecorderButton.hpp"

#include "Pages/Builder/State/ShortcutCapture.hpp"
#include "Platform/Keys/KeyCodeTable.hpp"
#include "Platform/Keys/ShortcutText.hpp"
#include "Platform/Platform.hpp"
#include "Platform/SyntheticKeyboard.hpp"
#include "ViewKit/PlainTitle.hpp"

#include "ViewKit/ProductMetrics.hpp"
#include "ViewKit/ProductPalette.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// Keysyms of the keys a key event without native codes (an offscreen or synthetic one) may name by Qt key.
std::optional<quint32> keysymOf(int key) {
    // For printable ASCII the Qt key value and the keysym are both the character code: Qt::Key_A
    // is 0x41, and so is the keysym of A.
    if (key >= 0x20 && key <= 0x7e)
        return static_cast<quint32>(key);
    switch (key) {
    case Qt::Key_Return:
        return 0xff0d;
    case Qt::Key_Enter:
        return 0xff8d;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab; it is the same key, and Shift is stored separately through
    // flags().
    case Qt::Key_Backtab:
        return 0xff09;
    case Qt::Key_Backspace:
        return 0xff08;
    case Qt::Key_Delete:
        return 0xffff;
    case Qt::Key_Escape:
        return 0xff1b;
    case Qt::Key_Left:
        return 0xff51;
    case Qt::Key_Up:
        return 0xff52;
    case Qt::Key_Right:
        return 0xff53;
    case Qt::Key_Down:
        return 0xff54;
    case Qt::Key_Home:
        return 0xff50;
    case Qt::Key_End:
        return 0xff57;
    case Qt::Key_PageUp:
        return 0xff55;
    case Qt::Key_PageDown:
        return 0xff56;
    case Qt::Key_Insert:
        return 0xff63;
    default:
        // The function keys run in sequence on both sides: F5 gives 0xffbe + 4 = 0xffc2.
        if (key >= Qt::Key_F1 && key <= Qt::Key_F20)
            return 0xffbe + static_cast<quint32>(key - Qt::Key_F1);
        return std::nullopt;
    }
}

bool isModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_Super_L || key == Qt::Key_Super_R || key == Qt::Key_AltGr || key == Qt::Key_CapsLock;
}

} // namespace

RecorderButton::RecorderButton(QWidget* parent) : QPushButton(parent) {
    setAutoDefault(false);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(29);
    connect(this, &QPushButton::clicked, this, &RecorderButton::startRecording);
    // The shortcut shown reads as the layout prints it; while recording the prompt stays.
    m_layoutChanges = platform().syntheticKeyboard().layoutChanged().subscribe([this] {
        if (m_shortcut && !m_recording)
            updateTitle();
    });
    updateTitle();
}

// While a recording runs the value is stored but the prompt stays; it appears if the recording
// ends without a new shortcut.
void RecorderButton::setShortcut(const std::optional<RecordedShortcut>& shortcut) {
    m_shortcut = shortcut;
    updateTitle();
}

void RecorderButton::startRecording() {
    QWidget* top = window();
    // In a hidden window no key press could arrive, so the recording does not start and the
    // ordinary title stays.
    m_recording = top && top->isVisible();
    if (m_recording)
        setFocus(Qt::OtherFocusReason);
    updateTitle();
}

void RecorderButton::stopRecording() {
    m_recording = false;
    updateTitle();
}

void RecorderButton::updateTitle() {
    if (m_recording) {
        setText(QStringLiteral("Press the keys… (Esc to cancel)"));
        setAccessibleName(QStringLiteral("Press the keys to record"));
        return;
    }
    const QString title = m_shortcut ? ShortcutText::displayHere(*m_shortcut) : QStringLiteral("Record Shortcut");
    setText(plainTitle(title));
    setAccessibleName(QStringLiteral("Keyboard shortcut, ") + title);
}

void RecorderButton::paintEvent(QPaintEvent* event) {
    if (!m_recording) {
        QPushButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is 2 wide and centred on the path, so placing the path 1 inside the edge keeps
    // the whole line within the widget.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), ProductMetrics::controlRadius - 1,
                         ProductMetrics::controlRadius - 1);
    painter.fillPath(shape, ProductPalette::color(ProductPalette::violetWash, palette()));
    painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 2));
    painter.drawPath(shape);
    constexpr int dot = 8;
    // Centred vertically: at a height of 29 the dot starts at (29 - 8) / 2.0 = 10.5.
    const QRectF mark(ProductMetrics::buttonPadding, (height() - dot) / 2.0, dot, dot);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ProductPalette::color(ProductPalette::error, palette()));
    painter.drawEllipse(mark);
    painter.setPen(palette().color(QPalette::Active, QPalette::ButtonText));
    painter.drawText(
        rect().adjusted(int(mark.right()) + ProductMetrics::iconSpacing, 0, -ProductMetrics::buttonPadding, 0),
        Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
}

std::optional<quint16> RecorderButton::keyCode(const QKeyEvent& event) {
    if (event.nativeScanCode() != 0) {
        if (const auto code = KeyCodeTable::storedCode(event.nativeScanCode()))
            return code;
    }
    if (event.nativeVirtualKey() != 0) {
        if (const auto code = KeyCodeTable::storedCodeForKeysym(event.nativeVirtualKey()))
            return code;
    }
    // The Qt key is consulted just for events without any native code. A real key that the table
    // does not know ends as none instead of being guessed from its Qt key.
    if (event.nativeScanCode() == 0 && event.nativeVirtualKey() == 0) {
        if (const auto keysym = keysymOf(event.key()))
            return KeyCodeTable::storedCodeForKeysym(*keysym);
    }
    return std::nullopt;
}

// Modifiers without a stored counterpart, such as the keypad one, are dropped.
quint64 RecorderButton::flags(Qt::KeyboardModifiers modifiers) {
    quint64 result = 0;
    if (modifiers & Qt::ShiftModifier)
        result |= KeyCodeTable::shiftFlag;
    if (modifiers & Qt::ControlModifier)
        result |= KeyCodeTable::controlFlag;
    if (modifiers & Qt::AltModifier)
        result |= KeyCodeTable::altFlag;
    if (modifiers & Qt::MetaModifier)
        result |= KeyCodeTable::superFlag;
    return result;
}

QString RecorderButton::characters(const QKeyEvent& event) {
    // With Control held the text is a control character; the key itself still names what it types.
    const QString text = event.text();
    const bool plain = !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (plain && !text.isEmpty())
        return text;
    const int key = event.key();
    // Control+A carries the text U+0001, but its key is 0x41, which gives "A"; letters come out as
    // capitals this way, whether or not Shift is held.
    if (key >= 0x20 && key <= 0x7e)
        return QString(QChar(key));
    // Qt gives other characters their Unicode value as key, while its special keys start at
    // 0x01000000, above this limit, and fall through to the event's own text. A QChar holds only
    // 16 bits, hence the conversion from UCS-4.
    if (key > 0x7e && key < 0x110000) {
        const char32_t scalar = static_cast<char32_t>(key);
        return QString::fromUcs4(&scalar, 1);
    }
    return text;
}

bool RecorderButton::event(QEvent* event) {
    // While recording, every combination is ours: neither the window's shortcuts nor the dialog's buttons see it,
    // and Tab and Shift+Tab reach the capture before QWidget::event moves the focus with them.
    if (m_recording && event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the combination as an ordinary key press instead
        // of triggering a shortcut.
        event->accept();
        return true;
    }
    if (m_recording && event->type() == QEvent::KeyPress) {
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    return QPushButton::event(event);
}

void RecorderButton::keyPressEvent(QKeyEvent* event) {
    if (!m_recording) {
        QPushButton::keyPressEvent(event);
        return;
    }
    // Accepted whatever the outcome, so Escape does not travel on to the dialog and close it.
    event->accept();
    if (isModifierKey(event->key()))
        return; // a modifier alone: still waiting for the key
    const auto code = keyCode(*event);
    // A key without a stored code is refused like a code above 127.
    const auto result = ShortcutCapture::onKey(code.value_or(ShortcutCapture::highestKey + 1),
                                               flags(event->modifiers()), characters(*event));
    if (std::holds_alternative<ShortcutCapture::Cancel>(result)) {
        stopRecording();
    } else if (std::holds_alternative<ShortcutCapture::Beep>(result)) {
        // The recording goes on, so another key can be tried at once.
        QApplication::beep();
    } else {
        // Stored before stopRecording(), whose updateTitle() shows it, and announced last, when
        // slots already find the recording over.
        m_shortcut = std::get<RecordedShortcut>(result);
        stopRecording();
        emit recorded(*m_shortcut);
    }
}

void RecorderButton::focusOutEvent(QFocusEvent* event) {
    if (m_recording)
        stopRecording();
    QPushButton::focusOutEvent(event);
}
