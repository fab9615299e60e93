#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

struct xkb_keymap;

// A keyboard layout as the session's XKB keymap describes it, with the layout (group) in use: what each key position
// types, and which key is AltGr (ISO_Level3_Shift). Stored shortcuts are key positions; this tells what they read
// and type here. Immutable; any thread.
class KeyboardLayout {
public:
    // The layout xkbcommon compiles from rule names ("de", "fr", "us" with a variant and options); none when it
    // cannot.
    static std::optional<KeyboardLayout> fromNames(const QString& layout, const QString& variant = {},
                                                   const QString& options = {});
    // The layout the session is configured with through XKB_DEFAULT_LAYOUT and its siblings (a US keyboard when
    // unset), as Wayland compositors read it.
    static std::optional<KeyboardLayout> configured();
    // A keymap in the XKB text format, as a compositor or an X server hands it over.
    static std::optional<KeyboardLayout> fromKeymapText(const QByteArray& text, quint32 group = 0);
    // Takes one reference of the keymap.
    static KeyboardLayout adopt(xkb_keymap* keymap, quint32 group);
    // The same keymap with another of its layouts in use.
    KeyboardLayout withGroup(quint32 group) const;

    // What the key at the X keycode types with Shift and AltGr held or not: a dead key as its spacing accent, empty
    // for a key that types nothing here.
    QString typed(quint8 keycode, bool shift, bool level3) const;
    // The X keycode of the key that holds AltGr here, the right Alt key where it does; none without one.
    std::optional<quint8> level3Key() const;
    QByteArray keymapText() const;
    quint32 group() const { return m_group; }

    // Same keys typing the same: one keymap text and group.
    bool operator==(const KeyboardLayout& other) const;

private:
    struct Keymap;
    KeyboardLayout(std::shared_ptr<Keymap> keymap, quint32 group) : m_keymap(std::move(keymap)), m_group(group) {}

    std::shared_ptr<Keymap> m_keymap;
    quint32 m_group = 0;
};
