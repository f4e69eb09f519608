// Script loading, operand fetches, the string table, typed operands and register names.
#include "game/script.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "game/game_state.h"
#include "res/endian.h"
#include "res/fatal.h"
#include "res/resource.h"
#include "res/stream.h"
#include "text/codepage.h"

// Zero-filling the whole field first keeps it NUL-terminated and padded, since the loop writes at
// most 15 of the 16 bytes. For example, "Main.scb" becomes "main".
void storeShortName(char (&field)[kScriptNameCapacity], const char* name) {
    std::memset(field, 0, sizeof field);
    for (int i = 0; i < kScriptNameCapacity - 1 && name[i] && name[i] != '.'; ++i)
        field[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
}

namespace {

// The name is converted from GBK to UTF-8 for the message, and the raw bytes are shown if
// conversion fails. The note stays in scope across the fatalError call.
void reportMissingScript(const std::string& fileName) {
    // The message is the program's own text; the script name inside it is GBK.
    std::string shown;
    if (!gbkToUtf8(fileName, shown)) shown = fileName;
    const FatalNote note(missingResourceReason(fileName.c_str()));
    fatalError(kMissingScriptFormat, shown.c_str());
}

// The header holds five little-endian 16-bit fields in its first 10 bytes, followed by the build
// stamp. The function always returns true.
bool fillSlot(ScriptSlot& slot, const uint8_t* header, std::vector<uint8_t>&& body) {
    slot.codeSize = readLE16(header + 0);
    slot.localCount = readLE16(header + 2);
    slot.stringCount = readLE16(header + 4);
    slot.stringTableOffset = readLE16(header + 6);
    slot.stringPoolOffset = readLE16(header + 8);
    std::memcpy(slot.buildStamp.data(), header + 10, kScbBuildStampSize);
    slot.body = std::move(body);
    // Bytecode is fetched only inside the body, whatever the header claims.
    if (static_cast<size_t>(slot.codeSize) > slot.body.size()) slot.codeSize = static_cast<int32_t>(slot.body.size());
    // Locals are sized from the header and start at zero.
    slot.locals.assign(static_cast<size_t>(slot.localCount), 0);
    slot.position = slot.statementStart = slot.resumePosition = 0;
    slot.loaded = true;
    return true;
}

}  // namespace

// clear() resets every field, so the slot number and name are saved around it. The body is every
// byte after the header.
bool loadScriptBytes(ScriptSlot& slot, const uint8_t* data, size_t size) {
    if (size < kScbHeaderSize) return false;
    const int32_t number = slot.slotNumber;
    char name[kScriptNameCapacity];
    std::memcpy(name, slot.name, sizeof name);
    slot.clear();
    slot.slotNumber = number;
    std::memcpy(slot.name, name, sizeof name);
    return fillSlot(slot, data, std::vector<uint8_t>(data + kScbHeaderSize, data + size));
}

// The & 1 maps any index to slot 0 or 1; for example, 3 selects slot 1.
bool loadScriptIntoSlot(int slotIndex, const char* name) {
    ScriptSlot& slot = gameState().slots[static_cast<size_t>(slotIndex & 1)];
    std::string base(name);
    // When there is no '.', find gives npos and substr keeps the whole name.
    base = base.substr(0, base.find('.'));
    for (char& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string fileName = base + ".scb";
    // A longer name would be cut to another script's name: refuse it as missing instead.
    if (base.size() > kScriptNameCapacity - 1 || !resourceExists(fileName.c_str())) {
        reportMissingScript(fileName);
        return false;
    }
    StreamRef stream(openResource(fileName.c_str()));
    // A failed open returns before clear(), so the slot keeps its previous script.
    if (!stream) return false;
    const FatalNote note(resourceNoteText(fileName.c_str()));
    uint8_t header[kScbHeaderSize];
    // The 10 header bytes are read one at a time, and the build stamp in a single read.
    for (int i = 0; i < 10; ++i) header[i] = lmfStreamGetByte(stream.get());
    lmfStreamRead(stream.get(), header + 10, static_cast<int32_t>(kScbBuildStampSize));
    std::vector<uint8_t> body = readStreamRest(stream.get());
    // The stream is released before the slot is rebuilt.
    stream.reset();

    const int32_t number = slot.slotNumber;
    slot.clear();
    slot.slotNumber = number;
    storeShortName(slot.name, base.c_str());
    fillSlot(slot, header, std::move(body));
    // Registration runs after fillSlot so that the string count from the new header is used.
    readTextRecord().registerScript(slot.name, slot.buildStamp, slot.stringCount);
    return true;
}

uint8_t fetchByte(ScriptSlot& slot) {
    // A position outside [0, codeSize) yields 0 without advancing, so running past the code reads
    // zeros rather than body bytes.
    if (slot.position < 0 || slot.position >= slot.codeSize) return 0;
    return slot.body[static_cast<size_t>(slot.position++)];
}

uint16_t fetchWord(ScriptSlot& slot) {
    // The low byte is fetched in its own statement because the evaluation order of the two
    // operands of | is unspecified. For example, bytes 0x34 0x12 give 0x1234.
    const uint16_t low = fetchByte(slot);
    return static_cast<uint16_t>(low | (fetchByte(slot) << 8));
}

const char* peekScriptString(const ScriptSlot& slot, uint32_t index) {
    if (index >= static_cast<uint32_t>(slot.stringCount)) return "";
    // Each table entry is a 4-byte little-endian offset from stringPoolOffset. For example, index
    // 2 with the table at 100 reads its entry at 108.
    const size_t entryAt = static_cast<size_t>(slot.stringTableOffset) + 4 * static_cast<size_t>(index);
    if (entryAt + 4 > slot.body.size()) return "";
    const size_t start = static_cast<size_t>(slot.stringPoolOffset) + readLE32(slot.body.data() + entryAt);
    if (start >= slot.body.size()) return "";
    // The string must end inside the body.
    if (!std::memchr(slot.body.data() + start, 0, slot.body.size() - start)) return "";
    return reinterpret_cast<const char*>(slot.body.data() + start);
}

const char* scriptString(ScriptSlot& slot, uint32_t index) {
    readTextRecord().markRead(slot.name, index);
    return peekScriptString(slot, index);
}

const char* fetchString(ScriptSlot& slot) { return scriptString(slot, fetchWord(slot)); }

std::string resolveRegisterName(const char* text) {
    if (text[0] != '@') return text;
    // atoi rules: leading white space, one sign, digits up to the first non-digit.
    const char* p = text + 1;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long n = 0;
    while (*p >= '0' && *p <= '9' && n < 1000000) n = n * 10 + (*p++ - '0');
    if (negative) n = -n;
    // A negative or too-large register number returns the text unchanged.
    if (n < 0 || n >= kStringRegisterCount) return text;
    const StringRegister& reg = gameState().stringRegisters[static_cast<size_t>(n)];
    if (reg.stringIndex == -1) return text;
    // A nonzero slotNumber in the register selects the sub slot, and zero selects the main slot.
    ScriptSlot& slot = gameState().slots[reg.slotNumber != 0 ? 1 : 0];
    return scriptString(slot, static_cast<uint32_t>(reg.stringIndex));
}

TypedOperand fetchTyped(ScriptSlot& slot) {
    TypedOperand operand;
    operand.kind = fetchByte(slot);
    operand.word = fetchWord(slot);
    return operand;
}

int32_t typedValue(const ScriptSlot& slot, const TypedOperand& operand) {
    switch (operand.kind) {
    case 0:
        return operand.word;
    case 1:
        // An index past the locals reads as 0.
        return operand.word < slot.locals.size() ? slot.locals[operand.word] : 0;
    case 2: {
        const auto& globals = gameState().globals;
        return operand.word < globals.size() ? globals[operand.word] : 0;
    }
    default:
        return 0;
    }
}

void typedStore(ScriptSlot& slot, const TypedOperand& operand, int32_t value) {
    // A store to kind 0 or any unknown kind is ignored, and so is a store to an out-of-range
    // index.
    if (operand.kind == 1) {
        if (operand.word < slot.locals.size()) slot.locals[operand.word] = value;
    } else if (operand.kind == 2) {
        auto& globals = gameState().globals;
        if (operand.word < globals.size()) globals[operand.word] = value;
    }
}

int32_t fetchLayer(ScriptSlot& slot) {
    // The word is sign-extended, so -1..-kNumberRegisterCount select register -layer-1; for
    // example, -3 reads index 2. The low 16 bits of the register are then taken as signed, so
    // 0xFFFF gives -1.
    int32_t layer = static_cast<int16_t>(fetchWord(slot));
    if (layer >= -kNumberRegisterCount && layer <= -1)
        layer = static_cast<int16_t>(gameState().numberRegisters[static_cast<size_t>(-layer - 1)] & 0xFFFF);
    return layer;
}
