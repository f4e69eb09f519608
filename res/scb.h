// Compiled script files (.scb): the header with its build stamp, the bytecode, the string table,
// and the opcode table with the operand encodings of every opcode.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t kScbHeaderSize = 26;
inline constexpr size_t kScbBuildStampSize = 16;
inline constexpr int kOpcodeCount = 51;
// Jump and call targets are 16-bit body offsets.
inline constexpr size_t kScbMaxCodeSize = 65535;

using ScbBuildStamp = std::array<uint8_t, kScbBuildStampSize>;

// The 26-byte header; all numbers little-endian. Offsets count from the body (file offset 26).
struct ScbHeader {
    uint16_t codeSize = 0;
    uint16_t localCount = 0;
    uint16_t stringCount = 0;
    uint16_t stringTableOffset = 0;
    uint16_t stringPoolOffset = 0;
    ScbBuildStamp buildStamp{};
};

// False when file is shorter than the header.
bool parseScbHeader(std::span<const uint8_t> file, ScbHeader& header);
void writeScbHeader(const ScbHeader& header, uint8_t* destination);

// A whole script held in memory.
struct ScbScript {
    ScbHeader header;
    std::vector<uint8_t> body;

    std::span<const uint8_t> code() const { return {body.data(), header.codeSize}; }
    // String index as the game reads it (pool offset + table entry), or nothing when the table
    // entry or the string with its NUL does not lie inside the body.
    std::optional<std::string_view> string(uint32_t index) const;
    // The same with the pool placed at poolOffset (a body offset) instead of the header's.
    std::optional<std::string_view> stringInPool(uint32_t index, uint32_t poolOffset) const;
    // True when the file is laid out as the tools write it: table right after the code, pool right
    // after the table, strings in index order each followed by its NUL, nothing after the last.
    bool hasToolLayout() const;
};

// Parses a file. False (with a reason) when it is shorter than the header or the bytecode runs
// past the end of the file.
bool parseScb(std::span<const uint8_t> file, ScbScript& script, std::string* error = nullptr);

// Builds a file in the tool layout. False (with a reason) when the code is longer than 65535
// bytes, there are more than 65535 strings, or the pool offset does not fit its 16-bit field.
bool buildScb(uint16_t localCount, const ScbBuildStamp& stamp, std::span<const uint8_t> code,
              const std::vector<std::string>& strings, std::vector<uint8_t>& file, std::string* error = nullptr);

// ---- opcodes ------------------------------------------------------------------------------------

enum class OperandEncoding : uint8_t {
    Byte,        // 1 byte, unsigned
    Word,        // 2 bytes, unsigned
    SignedWord,  // 2 bytes, signed
    String,      // word index into the string table
    Target,      // word body offset in the same script
    Typed,       // OperandKind byte, then a word
    Layer,       // signed word; -1..-10 name number registers 1..10
    FileName,    // string operand that may name a string register ("@n")
    ChoiceList,  // byte n, then n x (string, target)
    TestList,    // byte n, then n x (typed, byte comparison, typed)
};

enum class OperandKind : uint8_t { Immediate = 0, Local = 1, Global = 2 };

struct OpcodeInfo {
    std::string_view name;
    uint8_t operandCount;
    std::array<OperandEncoding, 4> operands;
};

// The entry of opcode 0..50, or null for any other byte.
const OpcodeInfo* opcodeInfo(uint8_t opcode);
// The opcode with this name (case-sensitive), or nothing. NOP names three opcodes (19, 28, 48);
// the name gives 19.
std::optional<uint8_t> opcodeByName(std::string_view name);

// One operand as stored. List operands are flattened: ChoiceList becomes a Byte count followed by
// String, Target pairs; TestList a Byte count followed by Typed, Byte, Typed triples.
struct Operand {
    OperandEncoding encoding = OperandEncoding::Word;
    uint8_t kind = 0;     // Typed only: the OperandKind byte
    uint16_t value = 0;   // Byte: low 8 bits
};

struct Instruction {
    uint8_t opcode = 0;
    uint32_t offset = 0;  // body offset of the opcode byte
    uint32_t length = 0;  // opcode byte and operands
    std::vector<Operand> operands;
};

// Decodes the instruction at offset of code. False when the byte is not an opcode or the
// operands run past the end of the code.
bool decodeInstruction(std::span<const uint8_t> code, uint32_t offset, Instruction& instruction);
// Appends the bytes of an instruction (opcode, then operands by their encodings).
void encodeInstruction(const Instruction& instruction, std::vector<uint8_t>& output);
// Size in bytes of an operand of this encoding (list encodings: the count byte only).
size_t operandSize(OperandEncoding encoding);
