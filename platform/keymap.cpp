// The scancode table: SDL key positions to the virtual-key numbering the engine tests.
#include "platform/keymap.h"

#include <SDL.h>

#include <array>
#include <cctype>
#include <charconv>
#include <string>

#include "platform/messages.h"

namespace {

// Names are lower case, because virtualKeyFromName lowers its input before comparing.
struct KeyName {
    const char* name;
    int code;
};

// Several names share one code (enter and return, ctrl and control, alt and menu, esc and escape).
constexpr KeyName kNames[] = {
    {"lbutton", win::VK_LBUTTON}, {"rbutton", win::VK_RBUTTON}, {"mbutton", win::VK_MBUTTON},
    {"backspace", win::VK_BACK}, {"tab", win::VK_TAB}, {"enter", win::VK_RETURN},
    {"return", win::VK_RETURN}, {"shift", win::VK_SHIFT}, {"control", win::VK_CONTROL},
    {"ctrl", win::VK_CONTROL}, {"alt", win::VK_MENU}, {"menu", win::VK_MENU}, {"pause", win::VK_PAUSE},
    {"escape", win::VK_ESCAPE}, {"esc", win::VK_ESCAPE}, {"space", win::VK_SPACE},
    {"pageup", win::VK_PRIOR}, {"pagedown", win::VK_NEXT}, {"end", win::VK_END}, {"home", win::VK_HOME},
    {"left", win::VK_LEFT}, {"up", win::VK_UP}, {"right", win::VK_RIGHT}, {"down", win::VK_DOWN},
    {"insert", win::VK_INSERT}, {"delete", win::VK_DELETE},
};

// Entries left at 0 mean the scancode has no virtual key. Letters and digits map to their
// upper-case ASCII codes, so SDL_SCANCODE_A gives 'A', 65.
std::array<uint8_t, SDL_NUM_SCANCODES> buildTable() {
    std::array<uint8_t, SDL_NUM_SCANCODES> table{};
    for (int i = 0; i < 26; ++i) table[SDL_SCANCODE_A + i] = static_cast<uint8_t>('A' + i);
    for (int i = 0; i < 9; ++i) table[SDL_SCANCODE_1 + i] = static_cast<uint8_t>('1' + i);
    // The loop above covers 1 to 9 counted from SDL_SCANCODE_1, so 0 is set on its own.
    table[SDL_SCANCODE_0] = '0';
    for (int i = 0; i < 12; ++i) table[SDL_SCANCODE_F1 + i] = static_cast<uint8_t>(win::VK_F1 + i);
    // SDL_SCANCODE_KP_3 (i = 2) gives VK_NUMPAD0 + 3; keypad 0 is set separately below.
    for (int i = 0; i < 9; ++i) table[SDL_SCANCODE_KP_1 + i] = static_cast<uint8_t>(win::VK_NUMPAD0 + 1 + i);
    table[SDL_SCANCODE_KP_0] = win::VK_NUMPAD0;
    // Keypad Enter shares VK_RETURN with the main Enter key, so the reverse lookup can only return
    // one of them.
    table[SDL_SCANCODE_KP_ENTER] = win::VK_RETURN;
    table[SDL_SCANCODE_KP_MULTIPLY] = win::VK_MULTIPLY;
    table[SDL_SCANCODE_KP_PLUS] = win::VK_ADD;
    table[SDL_SCANCODE_KP_MINUS] = win::VK_SUBTRACT;
    table[SDL_SCANCODE_KP_PERIOD] = win::VK_DECIMAL;
    table[SDL_SCANCODE_KP_DIVIDE] = win::VK_DIVIDE;
    table[SDL_SCANCODE_RETURN] = win::VK_RETURN;
    table[SDL_SCANCODE_ESCAPE] = win::VK_ESCAPE;
    table[SDL_SCANCODE_BACKSPACE] = win::VK_BACK;
    table[SDL_SCANCODE_TAB] = win::VK_TAB;
    table[SDL_SCANCODE_SPACE] = win::VK_SPACE;
    table[SDL_SCANCODE_PAUSE] = win::VK_PAUSE;
    table[SDL_SCANCODE_INSERT] = win::VK_INSERT;
    table[SDL_SCANCODE_HOME] = win::VK_HOME;
    table[SDL_SCANCODE_PAGEUP] = win::VK_PRIOR;
    table[SDL_SCANCODE_DELETE] = win::VK_DELETE;
    table[SDL_SCANCODE_END] = win::VK_END;
    table[SDL_SCANCODE_PAGEDOWN] = win::VK_NEXT;
    table[SDL_SCANCODE_RIGHT] = win::VK_RIGHT;
    table[SDL_SCANCODE_LEFT] = win::VK_LEFT;
    table[SDL_SCANCODE_DOWN] = win::VK_DOWN;
    table[SDL_SCANCODE_UP] = win::VK_UP;
    // Both sides give the unsided code; sidedVirtualKeyFromScancode supplies the left or right
    // code.
    table[SDL_SCANCODE_LSHIFT] = win::VK_SHIFT;
    table[SDL_SCANCODE_RSHIFT] = win::VK_SHIFT;
    table[SDL_SCANCODE_LCTRL] = win::VK_CONTROL;
    table[SDL_SCANCODE_RCTRL] = win::VK_CONTROL;
    table[SDL_SCANCODE_LALT] = win::VK_MENU;
    table[SDL_SCANCODE_RALT] = win::VK_MENU;
    // Punctuation in the US layout's OEM codes.
    table[SDL_SCANCODE_SEMICOLON] = 0xBA;
    table[SDL_SCANCODE_EQUALS] = 0xBB;
    table[SDL_SCANCODE_COMMA] = 0xBC;
    table[SDL_SCANCODE_MINUS] = 0xBD;
    table[SDL_SCANCODE_PERIOD] = 0xBE;
    table[SDL_SCANCODE_SLASH] = 0xBF;
    table[SDL_SCANCODE_GRAVE] = 0xC0;
    table[SDL_SCANCODE_LEFTBRACKET] = 0xDB;
    table[SDL_SCANCODE_BACKSLASH] = 0xDC;
    table[SDL_SCANCODE_RIGHTBRACKET] = 0xDD;
    table[SDL_SCANCODE_APOSTROPHE] = 0xDE;
    return table;
}

const std::array<uint8_t, SDL_NUM_SCANCODES>& scancodeTable() {
    // Built once, on the first call, as a function-local static.
    static const std::array<uint8_t, SDL_NUM_SCANCODES> table = buildTable();
    return table;
}

}  // namespace

int virtualKeyFromScancode(int scancode) {
    // Scancode 0, out-of-range values and unmapped positions all give 0.
    if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES) return 0;
    return scancodeTable()[static_cast<size_t>(scancode)];
}

int sidedVirtualKeyFromScancode(int scancode) {
    switch (scancode) {
    case SDL_SCANCODE_LSHIFT: return win::VK_LSHIFT;
    case SDL_SCANCODE_RSHIFT: return win::VK_RSHIFT;
    case SDL_SCANCODE_LCTRL: return win::VK_LCONTROL;
    case SDL_SCANCODE_RCTRL: return win::VK_RCONTROL;
    case SDL_SCANCODE_LALT: return win::VK_LMENU;
    case SDL_SCANCODE_RALT: return win::VK_RMENU;
    default: return 0;
    }
}

int scancodeFromVirtualKey(int virtualKey) {
    if (virtualKey <= 0 || virtualKey > 255) return 0;
    const auto& table = scancodeTable();
    // A linear search that returns the lowest scancode holding the code, so a code shared by
    // several keys (Return, Shift, Control, Alt) always maps back to the first of them; 0 when
    // none holds it.
    for (size_t scancode = 1; scancode < table.size(); ++scancode) {
        if (table[scancode] == virtualKey) return static_cast<int>(scancode);
    }
    return 0;
}

int virtualKeyFromName(std::string_view name) {
    // Names of more than 16 characters are rejected before lowering.
    if (name.empty() || name.size() > 16) return -1;
    std::string lower;
    for (char c : name) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    int value = -1;
    // A leading digit makes the whole name a number, decimal or "0x" hex, so "13" gives 13 and
    // "0x20" gives 32. "1" gives 1, not '1'. "0x" alone is too short for hex and fails as decimal
    // at the x.
    if (std::isdigit(static_cast<unsigned char>(lower[0]))) {
        const bool hex = lower.size() > 2 && lower[0] == '0' && lower[1] == 'x';
        const char* first = lower.data() + (hex ? 2 : 0);
        const char* last = lower.data() + lower.size();
        const auto [end, error] = std::from_chars(first, last, value, hex ? 16 : 10);
        if (error != std::errc() || end != last) return -1;
    } else if (lower.size() == 1 && lower[0] >= 'a' && lower[0] <= 'z') {
        // "q" gives 'Q', 81.
        value = 'A' + (lower[0] - 'a');
    } else if (lower.size() >= 2 && lower.size() <= 3 && lower[0] == 'f' && std::isdigit(static_cast<unsigned char>(lower[1]))) {
        int number = 0;
        const auto [end, error] = std::from_chars(lower.data() + 1, lower.data() + lower.size(), number);
        if (error != std::errc() || end != lower.data() + lower.size() || number < 1 || number > 24) return -1;
        value = win::VK_F1 + number - 1;
    } else if (lower.size() == 7 && lower.compare(0, 6, "numpad") == 0 && std::isdigit(static_cast<unsigned char>(lower[6]))) {
        // "numpad7" gives VK_NUMPAD0 + 7.
        value = win::VK_NUMPAD0 + (lower[6] - '0');
    } else {
        for (const KeyName& entry : kNames) {
            // There is no break, so a later duplicate name would win; an unknown name leaves value
            // at -1.
            if (lower == entry.name) value = entry.code;
        }
    }
    // Results outside 1..255 become -1, so "0", "256" and "0x1ff" are rejected.
    return value >= 1 && value <= 255 ? value : -1;
}
