/*
 * Finds out what a key position types by asking xkbcommon, not a table of its own. The factories
 * compile a keymap from names, the environment or text, and pass its one reference through
 * compiled() to adopt(), which wraps it in a shared Keymap. Copies and withGroup() share that
 * Keymap and carry their own group. typed() builds a throwaway state for each question, presses
 * Shift and the key found by level3Key(), then reads the result, holding the Keymap's mutex from
 * making the state to dropping it.
 */
#include "Platform/Keys/KeyboardLayout.hpp"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace {

constexpr xkb_keycode_t shiftKeycode = 50;    // Shift_L in every evdev keymap
constexpr xkb_keycode_t rightAltKeycode = 108; // RALT, AltGr where a layout has it

// Dead keys type their accent only with the next key; a shortcut names them by the accent itself.
struct DeadKey {
    xkb_keysym_t keysym;
    char16_t accent;
};
constexpr DeadKey deadKeys[] = {
    {XKB_KEY_dead_grave, u'`'},     {XKB_KEY_dead_acute, u'´'},      {XKB_KEY_dead_circumflex, u'^'},
    {XKB_KEY_dead_tilde, u'~'},     {XKB_KEY_dead_diaeresis, u'¨'},  {XKB_KEY_dead_cedilla, u'¸'},
    {XKB_KEY_dead_abovering, u'°'}, {XKB_KEY_dead_caron, u'ˇ'},      {XKB_KEY_dead_macron, u'¯'},
};

// The last step of the three factories: a keymap that failed to compile arrives as null and ends
// here, so adopt() may count on a real one.
std::optional<KeyboardLayout> compiled(xkb_keymap* keymap, quint32 group) {
    if (!keymap)
        return std::nullopt;
    return KeyboardLayout::adopt(keymap, group);
}

// Looks at level 0 alone, what the key gives with no modifier held, so a key that yields
// ISO_Level3_Shift only together with Shift does not count. The symbols belong to the keymap and
// are not freed.
bool holdsLevel3(xkb_keymap* keymap, xkb_keycode_t keycode, xkb_layout_index_t group) {
    const xkb_keysym_t* syms = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(keymap, keycode, group, 0, &syms);
    for (int i = 0; i < count; ++i) {
        if (syms[i] == XKB_KEY_ISO_Level3_Shift)
            return true;
    }
    return false;
}

} // namespace

// xkbcommon counts a keymap's references without a lock, and every state made from it takes one: copies of a layout
// on several threads make and drop their states under this mutex.
struct KeyboardLayout::Keymap {
    explicit Keymap(xkb_keymap* keymap) : keymap(keymap) {}
    ~Keymap() { xkb_keymap_unref(keymap); }
    Keymap(const Keymap&) = delete;
    Keymap& operator=(const Keymap&) = delete;

    xkb_keymap* const keymap;
    std::mutex states;
};

std::optional<KeyboardLayout> KeyboardLayout::fromNames(const QString& layout, const QString& variant,
                                                        const QString& options) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (!context)
        return std::nullopt;
    const QByteArray layoutName = layout.toUtf8(), variantName = variant.toUtf8(), optionNames = options.toUtf8();
    // The struct only points into the three byte arrays, so they must stay alive until the keymap
    // is compiled.
    const xkb_rule_names names{"evdev", "pc105", layoutName.constData(), variantName.constData(),
                               optionNames.constData()};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    // The keymap keeps its own reference to the context, so ours can go at once, whether compiling
    // worked or not.
    xkb_context_unref(context);
    return compiled(keymap, 0);
}

std::optional<KeyboardLayout> KeyboardLayout::configured() {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context)
        return std::nullopt;
    // No names: xkbcommon takes XKB_DEFAULT_RULES, _MODEL, _LAYOUT, _VARIANT and _OPTIONS, else a US keyboard.
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
    xkb_context_unref(context);
    return compiled(keymap, 0);
}

std::optional<KeyboardLayout> KeyboardLayout::fromKeymapText(const QByteArray& text, quint32 group) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context)
        return std::nullopt;
    xkb_keymap* keymap = xkb_keymap_new_from_buffer(context, text.constData(), std::size_t(text.size()),
                                                    XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    xkb_context_unref(context);
    return compiled(keymap, group);
}

KeyboardLayout KeyboardLayout::adopt(xkb_keymap* keymap, quint32 group) {
    // A group the keymap does not have falls back to the first: with two layouts, group 1 is kept
    // and group 2 becomes 0.
    return KeyboardLayout(std::make_shared<Keymap>(keymap), group < xkb_keymap_num_layouts(keymap) ? group : 0);
}

KeyboardLayout KeyboardLayout::withGroup(quint32 group) const {
    return KeyboardLayout(m_keymap, group < xkb_keymap_num_layouts(m_keymap->keymap) ? group : 0);
}

QString KeyboardLayout::typed(quint8 keycode, bool shift, bool level3) const {
    const auto altGr = level3Key();
    std::lock_guard lock(m_keymap->states);
    xkb_state* state = xkb_state_new(m_keymap->keymap);
    if (!state)
        return {};
    // Sets the group as the locked layout. It has to come before the key presses: the call
    // overwrites the whole modifier and layout state, and the presses must be looked up in the
    // right group.
    xkb_state_update_mask(state, 0, 0, 0, 0, 0, m_group);
    // Held as a real keyboard holds them, so each layout's own modifier mapping decides the level.
    if (shift)
        xkb_state_update_key(state, shiftKeycode, XKB_KEY_DOWN);
    if (level3 && altGr)
        xkb_state_update_key(state, *altGr, XKB_KEY_DOWN);
    QString text;
    // If AltGr is asked for but no key holds it, the text stays empty and does not fall back to
    // the plain level; usesLevel3() reads that as "not typed with AltGr".
    if (!level3 || altGr) {
        char utf8[16] = {};
        if (xkb_state_key_get_utf8(state, keycode, utf8, sizeof utf8) > 0)
            text = QString::fromUtf8(utf8);
        else {
            // A key without text may still be a dead key: dead_grave comes out as "`". A level
            // with no symbol, or with several, gives XKB_KEY_NoSymbol here, which matches no row
            // and leaves the text empty.
            const xkb_keysym_t keysym = xkb_state_key_get_one_sym(state, keycode);
            for (const DeadKey& dead : deadKeys) {
                if (dead.keysym == keysym)
                    text = QString(QChar(dead.accent));
            }
        }
    }
    xkb_state_unref(state);
    return text;
}

std::optional<quint8> KeyboardLayout::level3Key() const {
    xkb_keymap* keymap = m_keymap->keymap;
    if (holdsLevel3(keymap, rightAltKeycode, m_group))
        return quint8(rightAltKeycode);
    // The result is a quint8, so the scan stops at 255 even if the keymap goes on to higher
    // keycodes.
    const xkb_keycode_t last = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap), 255);
    for (xkb_keycode_t keycode = xkb_keymap_min_keycode(keymap); keycode <= last; ++keycode) {
        if (holdsLevel3(keymap, keycode, m_group))
            return quint8(keycode);
    }
    return std::nullopt;
}

QByteArray KeyboardLayout::keymapText() const {
    char* text = xkb_keymap_get_as_string(m_keymap->keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    // The text is a malloc'ed copy that belongs to the caller. A null from a failed export gives
    // an empty array, and freeing null does nothing.
    const QByteArray result(text);
    std::free(text);
    return result;
}

bool KeyboardLayout::operator==(const KeyboardLayout& other) const {
    // Layouts sharing a Keymap are settled by the pointer; writing out both texts is left for
    // keymaps compiled separately.
    return m_group == other.m_group && (m_keymap == other.m_keymap || keymapText() == other.keymapText());
}
