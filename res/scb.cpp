// Compiled script files: header parsing, string access, the tool layout and the opcode table.
#include "res/scb.h"

#include <cstring>

#include "res/endian.h"

namespace {


using E = OperandEncoding;

// Opcodes 0..50 with their operands in fetch order.
constexpr OpcodeInfo kOpcodes[kOpcodeCount] = {
    {"TEXT", 1, {E::String}},
    {"WINDOW_STYLE", 1, {E::Word}},
    {"CLEAR_LAYER", 1, {E::Layer}},
    {"CLEAR_ALL_LAYERS", 0, {}},
    {"SHOW_IMAGE", 4, {E::Layer, E::FileName, E::SignedWord, E::SignedWord}},
    {"NOP_STRING", 2, {E::String, E::Word}},
    {"FADE_IN", 4, {E::Byte, E::Byte, E::Byte, E::Word}},
    {"FADE_OUT", 4, {E::Byte, E::Byte, E::Byte, E::Word}},
    {"AUTO_REFRESH_OFF", 0, {}},
    {"AUTO_REFRESH_ON", 0, {}},
    {"LAYER_OPACITY", 3, {E::Layer, E::Word, E::SignedWord}},
    {"PARTICLES", 2, {E::Layer, E::Word}},
    {"LAYER_MOVE", 4, {E::Layer, E::SignedWord, E::SignedWord, E::Word}},
    {"WAIT", 1, {E::Word}},
    {"SHAKE", 2, {E::Word, E::SignedWord}},
    {"JUMP", 1, {E::Target}},
    {"SUB_CALL", 1, {E::Target}},
    {"SUB_RETURN", 0, {}},
    {"LOAD_SCRIPT", 1, {E::String}},
    {"NOP", 0, {}},
    {"VOICE", 1, {E::String}},
    {"BGM_PLAY", 2, {E::String, E::Word}},
    {"BGM_STOP", 0, {}},
    {"BGM_FADE_OUT", 1, {E::Word}},
    {"SE_PLAY", 3, {E::String, E::SignedWord, E::SignedWord}},
    {"SE_STOP", 1, {E::Word}},
    {"MOVIE", 1, {E::SignedWord}},
    {"CHOICE", 1, {E::ChoiceList}},
    {"NOP", 0, {}},
    {"END_SCRIPT", 0, {}},
    {"CALC", 4, {E::Typed, E::Typed, E::Typed, E::Byte}},
    {"TEST_JUMP", 2, {E::TestList, E::Target}},
    {"WINDOW_SHOW", 1, {E::Word}},
    {"WAIT_SHAKE", 0, {}},
    {"WAIT_BGM_FADE", 0, {}},
    {"WAIT_FADES", 0, {}},
    {"WAIT_MOVES", 0, {}},
    {"WAIT_ALL", 0, {}},
    {"SET_STRING_REGISTER", 2, {E::Word, E::Word}},
    {"IMAGE_DISSOLVE", 3, {E::Layer, E::FileName, E::SignedWord}},
    {"IMAGE_CROSSFADE", 3, {E::Layer, E::FileName, E::SignedWord}},
    {"ANIMATION", 4, {E::Layer, E::FileName, E::SignedWord, E::SignedWord}},
    {"SET_FLAG", 2, {E::Word, E::Word}},
    {"SAVE_PROMPT", 0, {}},
    {"SET_NUMBER_REGISTER", 2, {E::Word, E::SignedWord}},
    {"WAIT_CLICK", 1, {E::Word}},
    {"SET_CHAPTER", 1, {E::SignedWord}},
    {"BGM_QUEUE", 1, {E::String}},
    {"NOP", 0, {}},
    {"VOICE_STOP", 0, {}},
    {"GALLERY_OFF", 1, {E::Word}},
};

// Reads operands from code with a bound check on every fetch.
struct OperandReader {
    // The span being decoded; position is an absolute offset into it, so an instruction's length
    // is its end position minus its start offset.
    std::span<const uint8_t> code;
    uint32_t position;
    // Sticky: once any fetch would pass the end of code, every later fetch fails at once, returns
    // 0 and leaves position where it was, so the caller only needs to check ok after the whole
    // instruction.
    bool ok = true;

    // Marks the reader failed when fewer than count bytes remain after position; a reader already
    // failed stays failed whatever count is.
    bool have(size_t count) {
        if (!ok || position + count > code.size()) ok = false;
        return ok;
    }
    uint8_t byte() {
        if (!have(1)) return 0;
        return code[position++];
    }
    // Words are little-endian; a failed fetch yields 0 and does not advance.
    uint16_t word() {
        if (!have(2)) return 0;
        const uint16_t value = readLE16(code.data() + position);
        position += 2;
        return value;
    }
    // Appends one operand with its value read by encoding: Byte takes one byte, Typed takes a kind
    // byte and then a word, and every other encoding takes one word, which matches operandSize.
    // SignedWord keeps its raw 16 bits in value, so the sign is left for the reader of the operand
    // to apply.
    void simple(E encoding, std::vector<Operand>& out) {
        Operand operand;
        operand.encoding = encoding;
        if (encoding == E::Byte) {
            operand.value = byte();
        } else if (encoding == E::Typed) {
            operand.kind = byte();
            operand.value = word();
        } else {
            operand.value = word();
        }
        out.push_back(operand);
    }
};

}  // namespace

// Reads the five 16-bit fields at offsets 0, 2, 4, 6 and 8, then the stamp from bytes 10..25,
// which ends exactly at the 26-byte header size. The offsets are only copied here and are not
// checked against the file.
bool parseScbHeader(std::span<const uint8_t> file, ScbHeader& header) {
    if (file.size() < kScbHeaderSize) return false;
    header.codeSize = readLE16(file.data());
    header.localCount = readLE16(file.data() + 2);
    header.stringCount = readLE16(file.data() + 4);
    header.stringTableOffset = readLE16(file.data() + 6);
    header.stringPoolOffset = readLE16(file.data() + 8);
    std::memcpy(header.buildStamp.data(), file.data() + 10, kScbBuildStampSize);
    return true;
}

// destination must have room for all 26 header bytes; the layout mirrors parseScbHeader.
void writeScbHeader(const ScbHeader& header, uint8_t* destination) {
    writeLE16(destination, header.codeSize);
    writeLE16(destination + 2, header.localCount);
    writeLE16(destination + 4, header.stringCount);
    writeLE16(destination + 6, header.stringTableOffset);
    writeLE16(destination + 8, header.stringPoolOffset);
    std::memcpy(destination + 10, header.buildStamp.data(), kScbBuildStampSize);
}

// The table entry sits at stringTableOffset + 4 * index and holds a 32-bit offset into the pool.
// The sum is taken in 64 bits so a huge index cannot wrap. Example: table at 100 and index 3 give
// the entry at 112, which needs a body of at least 116 bytes. An entry pointing straight at a NUL
// yields an empty view, not nothing.
std::optional<std::string_view> ScbScript::stringInPool(uint32_t index, uint32_t poolOffset) const {
    const uint64_t entry = static_cast<uint64_t>(header.stringTableOffset) + 4ull * index;
    if (entry + 4 > body.size()) return std::nullopt;
    const uint64_t start = static_cast<uint64_t>(poolOffset) + readLE32(body.data() + entry);
    if (start >= body.size()) return std::nullopt;
    // The string ends at the first NUL, and the search is bounded by the end of the body; with no
    // NUL there the string is rejected.
    const void* end = std::memchr(body.data() + start, 0, body.size() - start);
    if (!end) return std::nullopt;
    const char* text = reinterpret_cast<const char*>(body.data() + start);
    return std::string_view(text, static_cast<size_t>(static_cast<const char*>(end) - text));
}

std::optional<std::string_view> ScbScript::string(uint32_t index) const {
    return stringInPool(index, header.stringPoolOffset);
}

// The pool bound checked first also keeps every table read below inside the body, because the
// table ends exactly where the pool begins. Example: the strings "ab" and "" must have table
// entries 0 and 3, and the body must end 4 bytes after the pool.
bool ScbScript::hasToolLayout() const {
    const uint32_t table = header.codeSize;
    const uint32_t pool = table + 4u * header.stringCount;
    if (header.stringTableOffset != table || header.stringPoolOffset != pool || pool > body.size()) return false;
    uint32_t expected = 0;
    for (uint32_t i = 0; i < header.stringCount; ++i) {
        if (readLE32(body.data() + table + 4 * i) != expected) return false;
        // The header's pool offset equals pool here, so this reads the same pool that the expected
        // offsets count through.
        const std::optional<std::string_view> text = string(i);
        if (!text) return false;
        expected += static_cast<uint32_t>(text->size()) + 1;
    }
    return pool + expected == body.size();
}

// The header check comes first, so the subtraction below cannot underflow. Only the code is
// checked against the file; the string table and pool offsets stay unchecked until string() looks
// them up.
bool parseScb(std::span<const uint8_t> file, ScbScript& script, std::string* error) {
    if (!parseScbHeader(file, script.header)) {
        if (error) *error = "shorter than the 26-byte script header";
        return false;
    }
    if (file.size() - kScbHeaderSize < script.header.codeSize) {
        if (error) *error = "the bytecode runs past the end of the file";
        return false;
    }
    // The body is copied, so the script does not depend on the caller's buffer after this returns.
    script.body.assign(file.begin() + kScbHeaderSize, file.end());
    return true;
}

// Lays out the header, then the code, then one 4-byte offset per string, then the strings with
// their NULs. Example: 10 bytes of code with the strings "hi" and "x" give a pool offset of 10 + 8
// = 18, 5 pool bytes, a 49-byte file and table entries 0 and 3.
bool buildScb(uint16_t localCount, const ScbBuildStamp& stamp, std::span<const uint8_t> code,
              const std::vector<std::string>& strings, std::vector<uint8_t>& file, std::string* error) {
    const auto fail = [&](const char* reason) {
        if (error) *error = reason;
        return false;
    };
    if (code.size() > kScbMaxCodeSize) return fail("the bytecode is longer than 65535 bytes");
    if (strings.size() > 0xFFFF) return fail("more than 65535 strings");
    const size_t pool = code.size() + 4 * strings.size();
    if (pool > 0xFFFF) return fail("the string pool offset does not fit its 16-bit field");
    ScbHeader header;
    header.codeSize = static_cast<uint16_t>(code.size());
    header.localCount = localCount;
    header.stringCount = static_cast<uint16_t>(strings.size());
    header.stringTableOffset = static_cast<uint16_t>(code.size());
    header.stringPoolOffset = static_cast<uint16_t>(pool);
    header.buildStamp = stamp;
    size_t poolBytes = 0;
    for (const std::string& text : strings) poolBytes += text.size() + 1;
    if (poolBytes > 0xFFFFFFFFu) return fail("the string pool is larger than 4 GiB");
    // The whole file starts zeroed, so each string's terminating NUL is already in place and only
    // the characters need copying.
    file.assign(kScbHeaderSize + pool + poolBytes, 0);
    writeScbHeader(header, file.data());
    // Skipping the copy for empty code avoids passing a possibly null data pointer to memcpy.
    if (!code.empty()) std::memcpy(file.data() + kScbHeaderSize, code.data(), code.size());
    uint8_t* table = file.data() + kScbHeaderSize + code.size();
    uint8_t* text = file.data() + kScbHeaderSize + pool;
    uint32_t offset = 0;
    for (size_t i = 0; i < strings.size(); ++i) {
        writeLE32(table + 4 * i, offset);
        std::memcpy(text + offset, strings[i].data(), strings[i].size());
        offset += static_cast<uint32_t>(strings[i].size()) + 1;  // the NUL is already there
    }
    return true;
}

// The opcode byte indexes the table directly.
const OpcodeInfo* opcodeInfo(uint8_t opcode) { return opcode < kOpcodeCount ? &kOpcodes[opcode] : nullptr; }

// A linear search that returns the first match, which is why the repeated name NOP gives the
// lowest of its opcodes.
std::optional<uint8_t> opcodeByName(std::string_view name) {
    for (int op = 0; op < kOpcodeCount; ++op)
        if (kOpcodes[op].name == name) return static_cast<uint8_t>(op);
    return std::nullopt;
}

// List encodings count only their count byte because the size of their items varies with that
// count.
size_t operandSize(OperandEncoding encoding) {
    switch (encoding) {
        case E::Byte:
        case E::ChoiceList:
        case E::TestList: return 1;
        case E::Typed: return 3;
        default: return 2;
    }
}

// Example: CHOICE at offset 0 with two items reads the opcode, a count byte of 2 and then two
// pairs of words, so its length is 1 + 1 + 8 = 10 and its operands are Byte 2, String, Target,
// String, Target.
bool decodeInstruction(std::span<const uint8_t> code, uint32_t offset, Instruction& instruction) {
    if (offset >= code.size()) return false;
    const OpcodeInfo* info = opcodeInfo(code[offset]);
    if (!info) return false;
    instruction.opcode = code[offset];
    instruction.offset = offset;
    instruction.operands.clear();
    // Reading starts right after the opcode byte.
    OperandReader reader{code, offset + 1};
    for (uint8_t i = 0; i < info->operandCount && reader.ok; ++i) {
        const E encoding = info->operands[i];
        if (encoding == E::ChoiceList || encoding == E::TestList) {
            const uint8_t count = reader.byte();
            // The count is stored as a plain Byte operand with kind 0, so encodeInstruction writes
            // it back as a single byte.
            instruction.operands.push_back({E::Byte, 0, count});
            // Both loops stop as soon as a fetch fails, so a count running past the end of the
            // code ends the decode instead of pushing zero operands.
            for (uint8_t item = 0; item < count && reader.ok; ++item) {
                if (encoding == E::ChoiceList) {
                    reader.simple(E::String, instruction.operands);
                    reader.simple(E::Target, instruction.operands);
                } else {
                    reader.simple(E::Typed, instruction.operands);
                    reader.simple(E::Byte, instruction.operands);
                    reader.simple(E::Typed, instruction.operands);
                }
            }
        } else {
            reader.simple(encoding, instruction.operands);
        }
    }
    // On failure, instruction still holds the opcode, the offset and the operands read so far; its
    // length is not set.
    if (!reader.ok) return false;
    instruction.length = reader.position - offset;
    return true;
}

// This is the inverse of decodeInstruction for flattened operands. It writes each operand by its
// own encoding and does not check it against the opcode table, so the bytes produced are only as
// valid as the operand list given.
void encodeInstruction(const Instruction& instruction, std::vector<uint8_t>& output) {
    output.push_back(instruction.opcode);
    for (const Operand& operand : instruction.operands) {
        switch (operand.encoding) {
            case E::Byte:
            case E::ChoiceList:
            case E::TestList: output.push_back(static_cast<uint8_t>(operand.value)); break;
            case E::Typed:
                // Typed writes its kind byte and then falls through to the shared little-endian
                // word: low byte first, then high byte.
                output.push_back(operand.kind);
                [[fallthrough]];
            default:
                output.push_back(static_cast<uint8_t>(operand.value));
                output.push_back(static_cast<uint8_t>(operand.value >> 8));
                break;
        }
    }
}
