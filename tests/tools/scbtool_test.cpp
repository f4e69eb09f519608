// The script model (header, strings, opcode table) and scbtool's listing: disassembly, assembly,
// and the byte-exact round trip.
#include <gtest/gtest.h>

#include "res/scb.h"
#include "tool_support.h"
#include "tools/scbtool/listing.h"

using namespace tooltest;

namespace {

// A failure is recorded without stopping the test, and the partial listing is returned.
std::string disassemble(const Bytes& script) {
    std::string listing, error;
    EXPECT_TRUE(disassembleScript(script, listing, error)) << error;
    return listing;
}

Bytes assemble(const std::string& listing) {
    Bytes script;
    std::string error;
    EXPECT_TRUE(assembleScript(listing, script, error)) << error;
    return script;
}

// Bytecode with every opcode, operands drawn from a seed, and some bytes that are not code.
Bytes randomCode(uint32_t seed, size_t strings) {
    std::mt19937 random(seed);
    Bytes code;
    // Operand words are written with the low byte first.
    const auto word = [&](uint16_t value) {
        code.push_back(static_cast<uint8_t>(value));
        code.push_back(static_cast<uint8_t>(value >> 8));
    };
    const auto stringIndex = [&]() { word(static_cast<uint16_t>(random() % strings)); };
    std::vector<size_t> targetFixups;
    for (int round = 0; round < 3; ++round) {
        // Every opcode from 0 to kOpcodeCount - 1 appears once per round. Its operands are laid
        // out as its table entry describes.
        for (int op = 0; op < kOpcodeCount; ++op) {
            code.push_back(static_cast<uint8_t>(op));
            const OpcodeInfo* info = opcodeInfo(static_cast<uint8_t>(op));
            for (uint8_t i = 0; i < info->operandCount; ++i) {
                switch (info->operands[i]) {
                    case OperandEncoding::Byte: code.push_back(static_cast<uint8_t>(random())); break;
                    case OperandEncoding::String:
                    case OperandEncoding::FileName: stringIndex(); break;
                    case OperandEncoding::Target:
                        // The target is written as 0 here and filled in below, once the length of
                        // the code is known.
                        targetFixups.push_back(code.size());
                        word(0);
                        break;
                    case OperandEncoding::Typed:
                        // A typed operand is a kind byte from 0 to 3 followed by a word.
                        code.push_back(static_cast<uint8_t>(random() % 4));
                        word(static_cast<uint16_t>(random()));
                        break;
                    case OperandEncoding::ChoiceList: {
                        // A choice list is a count from 0 to 3, then a string index and a target
                        // for each option.
                        const uint8_t count = static_cast<uint8_t>(random() % 4);
                        code.push_back(count);
                        for (uint8_t k = 0; k < count; ++k) {
                            stringIndex();
                            targetFixups.push_back(code.size());
                            word(0);
                        }
                        break;
                    }
                    case OperandEncoding::TestList: {
                        // Each comparison in a test list takes 7 bytes, and a list has 0 to 2 of
                        // them.
                        const uint8_t count = static_cast<uint8_t>(random() % 3);
                        code.push_back(count);
                        for (uint8_t k = 0; k < count; ++k) {
                            code.push_back(static_cast<uint8_t>(random() % 3));
                            word(static_cast<uint16_t>(random()));
                            code.push_back(static_cast<uint8_t>(2 + random() % 6));
                            code.push_back(0);
                            word(static_cast<uint16_t>(random()));
                        }
                        break;
                    }
                    default: word(static_cast<uint16_t>(random())); break;
                }
            }
            // Bytes from 51 to 250 are not opcodes, since opcodeInfo(51) is null. About one
            // instruction in seven is followed by one, which the disassembler must keep as data.
            if (random() % 7 == 0) code.push_back(static_cast<uint8_t>(51 + random() % 200));  // not code
        }
    }
    // Targets: instruction starts, the middle of instructions, the end, and beyond the code.
    for (const size_t at : targetFixups) {
        // One target in five points at the end of the code or up to two bytes past it. The rest
        // point anywhere from 0 to the end, including the middle of an instruction.
        const uint16_t target = static_cast<uint16_t>(random() % 5 == 0 ? code.size() + random() % 3
                                                                         : random() % (code.size() + 1));
        code[at] = static_cast<uint8_t>(target);
        code[at + 1] = static_cast<uint8_t>(target >> 8);
    }
    // SUB_CALL is opcode 16, and here its operands are missing.
    code.push_back(16);  // a call cut off by the end of the code: data
    return code;
}

}  // namespace

TEST(ScbModel, OpcodeTable) {
    EXPECT_EQ(opcodeInfo(0)->name, "TEXT");
    EXPECT_EQ(opcodeInfo(50)->name, "GALLERY_OFF");
    EXPECT_EQ(opcodeInfo(51), nullptr);
    EXPECT_EQ(opcodeByName("SUB_CALL"), 16);
    EXPECT_EQ(opcodeByName("END_SCRIPT"), 29);
    EXPECT_EQ(opcodeByName("NOP"), 19);
    // Names are matched with case sensitivity.
    EXPECT_EQ(opcodeByName("nop"), std::nullopt);
    EXPECT_EQ(opcodeInfo(31)->operands[1], OperandEncoding::Target);

    // SHOW_IMAGE: layer, file name, x, y = 1 + 2 + 2 + 2 + 2 bytes.
    Instruction instruction;
    // These are SHOW_IMAGE's four operands. 0xFFFF read as signed is -1, and 0xFFF6 is -10.
    const Bytes show = {4, 0xFF, 0xFF, 3, 0, 0x10, 0, 0xF6, 0xFF};
    ASSERT_TRUE(decodeInstruction(show, 0, instruction));
    EXPECT_EQ(instruction.length, 9u);
    EXPECT_EQ(static_cast<int16_t>(instruction.operands[0].value), -1);
    EXPECT_EQ(instruction.operands[1].value, 3);
    EXPECT_EQ(static_cast<int16_t>(instruction.operands[3].value), -10);
    // CHOICE with two options, TEST_JUMP with one comparison.
    const Bytes choice = {27, 2, 1, 0, 0x20, 0, 2, 0, 0x30, 0};
    ASSERT_TRUE(decodeInstruction(choice, 0, instruction));
    EXPECT_EQ(instruction.length, choice.size());
    EXPECT_EQ(instruction.operands.size(), 5u);
    // TEST_JUMP: the comparison kind 1 becomes operands[1], the second value 9 becomes operands[3]
    // and the target 0x40 becomes operands[4]. Encoding it again must give back the same bytes.
    const Bytes test = {31, 1, 1, 5, 0, 2, 0, 9, 0, 0x40, 0};
    ASSERT_TRUE(decodeInstruction(test, 0, instruction));
    EXPECT_EQ(instruction.length, test.size());
    EXPECT_EQ(instruction.operands[1].kind, 1);
    EXPECT_EQ(instruction.operands[3].value, 9);
    EXPECT_EQ(instruction.operands[4].value, 0x40);
    Bytes again;
    encodeInstruction(instruction, again);
    EXPECT_EQ(again, test);
    // Cut short, or not an opcode.
    EXPECT_FALSE(decodeInstruction(Bytes(test.begin(), test.end() - 1), 0, instruction));
    // A count of 3 needs 12 more bytes than the 2 given.
    EXPECT_FALSE(decodeInstruction(Bytes{27, 3, 0, 0}, 0, instruction));
    EXPECT_FALSE(decodeInstruction(Bytes{51}, 0, instruction));
}

TEST(ScbModel, ToolLayoutAndStrings) {
    // Local count 7. The code is 3 bytes, the table 3 × 4 bytes, and the pool "ab\0", "\0" and
    // "c\0".
    const Bytes file = makeScript({0, 1, 0}, {"ab", "", "c"}, 7);
    ASSERT_EQ(file.size(), 26u + 3 + 12 + 3 + 1 + 2);
    ScbScript script;
    ASSERT_TRUE(parseScb(file, script));
    EXPECT_EQ(script.header.localCount, 7);
    // Offsets count from the end of the header. The table starts after the 3 code bytes and the
    // pool after 3 + 12 = 15.
    EXPECT_EQ(script.header.stringTableOffset, 3);
    EXPECT_EQ(script.header.stringPoolOffset, 15);
    EXPECT_EQ(script.header.buildStamp[0], 0xA0);
    EXPECT_TRUE(script.hasToolLayout());
    EXPECT_EQ(script.string(0), "ab");
    EXPECT_EQ(script.string(1), "");
    EXPECT_EQ(script.string(2), "c");
    EXPECT_EQ(script.string(3), std::nullopt);
    Bytes moved = file;
    // The header still parses, but the layout no longer matches the one the tool builds.
    moved[8] = 14;  // pool offset one byte early: string 0 now starts at a table byte
    ASSERT_TRUE(parseScb(moved, script));
    EXPECT_FALSE(script.hasToolLayout());
    Bytes unterminated = file;
    // Without its final NUL, string 2 has no end and yields nothing.
    unterminated.pop_back();
    ASSERT_TRUE(parseScb(unterminated, script));
    EXPECT_EQ(script.string(2), std::nullopt);
    std::string error;
    // 20 bytes is shorter than the 26-byte header.
    EXPECT_FALSE(parseScb(Bytes(20, 0), script, &error));
    EXPECT_FALSE(parseScb(Bytes{10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, script,
                          &error));
    Bytes built;
    // 65000 code bytes plus a 200 × 4 = 800-byte table would put the pool at 65800, so the build
    // is refused.
    EXPECT_FALSE(buildScb(0, {}, Bytes(65000, 0), std::vector<std::string>(200, "x"), built, &error)) << "pool offset";
}

TEST(ScbTool, ListingShowsNamesOperandsLabelsAndStrings) {
    // 0: SHOW_IMAGE 1, $0, -1, 20; 9: TEXT $1; 12: JUMP 9; 15: CALC local[2], global[3], 4, 1; 25: 0xFF
    const Bytes code = {4, 1, 0, 0, 0, 0xFF, 0xFF, 20, 0, 0, 1, 0, 15, 9, 0, 30, 1, 2, 0, 2, 3, 0, 0, 4, 0, 1, 0xFF};
    // Local count 3. The second string mixes GBK bytes with a quote and a newline, which the
    // listing must escape.
    const std::string listing = disassemble(makeScript(code, {"bg01", "\xC4\xE3\xBA\xC3\"world\"\n"}, 3));
    EXPECT_NE(listing.find(".locals 3\n"), std::string::npos);
    // The stamp is written as 16 bytes of hex.
    EXPECT_NE(listing.find(".stamp A0A1A2A3A4A5A6A7A8A9AAABACADAEAF\n"), std::string::npos);
    EXPECT_NE(listing.find("SHOW_IMAGE 1, $0, -1, 20"), std::string::npos) << listing;
    EXPECT_NE(listing.find("; \"bg01\""), std::string::npos);
    // A jump target gets a label made of "L" and the offset in four hex digits, placed on its own
    // line before the instruction.
    EXPECT_NE(listing.find("L0009:\n        TEXT $1"), std::string::npos) << listing;
    EXPECT_NE(listing.find("JUMP L0009"), std::string::npos);
    EXPECT_NE(listing.find("CALC local[2], global[3], 4, 1"), std::string::npos);
    // The trailing 0xFF is not an opcode and is listed as a raw byte.
    EXPECT_NE(listing.find(".byte 0xFF"), std::string::npos);
    // The GBK string is shown as UTF-8, with the quote and the newline escaped.
    EXPECT_NE(listing.find("$1 \"你好\\\"world\\\"\\n\""), std::string::npos) << listing;
}

TEST(ScbTool, RoundTripIsByteExact) {
    // The strings include ones that are not valid GBK, such as a lone lead byte and raw high
    // bytes. The listing must carry them unchanged.
    const std::vector<std::string> strings = {
        "plain", "", "你好，世界", "tab\tquote\"back\\slash", "\x81\x30", "\xFF\x80 raw", "\x81", "bg01", "@3",
        "\xC4\xE3\x80\xBA\xC3"};
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        // The seed also serves as the local count, so that header field varies too.
        const Bytes script = makeScript(randomCode(seed, strings.size()), strings, static_cast<uint16_t>(seed));
        const std::string listing = disassemble(script);
        EXPECT_EQ(assemble(listing), script) << "seed " << seed;
    }
    // Empty code, no strings.
    const Bytes empty = makeScript({}, {});
    EXPECT_EQ(assemble(disassemble(empty)), empty);
}

TEST(ScbTool, HandWrittenListing) {
    // Inline strings are numbered after the numbered ones, in the order they appear. "bg01"
    // becomes $1, the TEXT string $2, "yes" $3 and "no" $4, five in all.
    const std::string listing =
        "; a scene\n"
        ".locals 2\n"
        "start:\n"
        "  SHOW_IMAGE 0, \"bg01\", 0, 0\n"
        "  TEXT \"你好\"   ; inline strings follow the numbered ones\n"
        "  TEXT $0\n"
        "  CHOICE 2, \"yes\", yes, \"no\", start\n"
        "yes: NOP_28\n"
        "  TEST_JUMP 1, global[1], 2, typed(7, 0x10), start\n"
        "  END_SCRIPT\n"
        ".strings\n"
        "$0 \"numbered; with a semicolon\"\n";
    const Bytes script = assemble(listing);
    ScbScript parsed;
    ASSERT_TRUE(parseScb(script, parsed));
    EXPECT_TRUE(parsed.hasToolLayout());
    EXPECT_EQ(parsed.header.localCount, 2);
    ASSERT_EQ(parsed.header.stringCount, 5);
    EXPECT_EQ(parsed.string(0), "numbered; with a semicolon");
    EXPECT_EQ(parsed.string(1), "bg01");
    EXPECT_EQ(parsed.string(2), "\xC4\xE3\xBA\xC3");
    // SHOW_IMAGE takes offsets 0 to 8, the two TEXTs 9 to 14 and CHOICE 15 to 24, so the label
    // "yes" resolves to 25. TEST_JUMP's target "start" is 0, and END_SCRIPT ends the code at 38
    // bytes.
    const Bytes expectedCode = {4,  0, 0, 1, 0, 0,  0, 0, 0,  0, 2, 0, 0, 0,  0,  27, 2, 3, 0, 25, 0, 4, 0,
                                0,  0, 28, 31, 1, 2, 1, 0, 2, 7, 0x10, 0, 0, 0, 29};
    EXPECT_EQ(Bytes(parsed.code().begin(), parsed.code().end()), expectedCode);
}

TEST(ScbTool, AssemblyErrorsNameTheLine) {
    const struct {
        const char* listing;
        const char* error;
    } cases[] = {
        {"TEXT $0\nFLY 3\n", "2: unknown instruction FLY"},
        {"JUMP nowhere\n", "1: undefined label nowhere"},
        {"WAIT 70000\n", "1: a word out of range"},
        {"SHOW_IMAGE 0, $0, 0\n", "1: SHOW_IMAGE takes 4 operands here, found 3"},
        {"TEXT \"ok\"\nTEXT \"a😀\"\n", "2: character 2 \"😀\" cannot be written in GBK"},
        {"TEXT $1\n$1 \"x\"\n", "string $0 is not defined"},
        {"x:\nx:\n", "2: label x is defined twice"},
    };
    // Each listing must fail, and its error must contain the expected text, which gives the line
    // where there is one.
    for (const auto& c : cases) {
        Bytes script;
        std::string error;
        EXPECT_FALSE(assembleScript(c.listing, script, error)) << c.listing;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(ScbTool, CommandLine) {
    ScratchDir dir;
    const Bytes script = makeScript(randomCode(99, 2), {"a", "b"});
    writeFile(dir / "x.scb", script);
    // The listing written by disasm must assemble back into the same bytes.
    RunResult run = runIn(dir.path(), "scbtool", {"disasm", "x.scb", "-o", "x.s"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = runIn(dir.path(), "scbtool", {"asm", "x.s", "-o", "y.scb"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readFileBytes(dir / "y.scb"), script);
    // Without -o the listing goes to standard output and matches the file written before.
    run = runIn(dir.path(), "scbtool", {"disasm", "x.scb"});
    EXPECT_EQ(run.out, textOf(readFileBytes(dir / "x.s")));

    writeFile(dir / "bad.scb", "tiny");
    run = runIn(dir.path(), "scbtool", {"disasm", "bad.scb"});
    EXPECT_EQ(run.exitCode, 1);
    // The 4-byte file is rejected because it is shorter than the header.
    EXPECT_EQ(run.err, "scbtool: bad.scb: not a script file: shorter than the 26-byte script header\n");
    writeFile(dir / "bad.s", "BOGUS\n");
    run = runIn(dir.path(), "scbtool", {"asm", "bad.s", "-o", "out.scb"});
    EXPECT_EQ(run.err, "scbtool: bad.s:1: unknown instruction BOGUS\n");
    // A failed assembly creates no output file.
    EXPECT_FALSE(fs::exists(dir / "out.scb"));
    // asm without -o gives exit code 2, which differs from the 1 given for bad input.
    EXPECT_EQ(runIn(dir.path(), "scbtool", {"asm", "x.s"}).exitCode, 2);
}
