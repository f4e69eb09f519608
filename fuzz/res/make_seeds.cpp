// Writes seed inputs for the res fuzz targets: make_seeds DIR creates DIR/archive and
// DIR/lze_reader with well-formed inputs and the hostile ones found in review (size claims far
// beyond the data, members past the end, truncated and cut streams).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "res/archive_writer.h"
#include "res/endian.h"
#include "res/lze.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Makes repeatable sample text: a linear congruential step per byte sends about one byte in five
// to a pseudo-random value and otherwise cycles through a 22-character phrase, so the data has
// long repeats for the compressors to match and noise between them; the same seed always gives the
// same bytes.
Bytes textBytes(size_t size, uint32_t seed) {
    Bytes data(size);
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        data[i] = (seed >> 24) % 5 == 0 ? static_cast<uint8_t>(seed >> 16) : static_cast<uint8_t>("seed text for fuzzing "[i % 22]);
    }
    return data;
}

// Returns false when the file cannot be opened or the write fails, because the stream's state is
// checked after the write.
bool save(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// When the build fails the error is printed and whatever is in bytes is still returned, so a seed
// file is written even then.
Bytes archiveOf(std::vector<ArchiveMemberInput> members, uint32_t version, int32_t blockSize) {
    Bytes bytes;
    std::string error;
    if (!buildArchive(std::move(members), {version, blockSize, 4}, bytes, error)) std::fprintf(stderr, "%s\n", error.c_str());
    return bytes;
}

// A version 2 archive whose long-name map claims count entries and a decoded size of total.
Bytes mapClaims(uint32_t count, uint32_t total) {
    Bytes content(4);
    // The map's content is only the four-byte count; the claimed entries are never actually
    // present.
    writeLE32(content.data(), count);
    Bytes map = lzeCompress(content);
    // The big-endian word at offset 2 of the compressed stream carries the decoded-size claim,
    // replaced here after compression.
    writeBE32(map.data() + 2, total);
    Bytes bytes = archiveOf({{"a.png", {'a'}, EncodeMode::Stored}, {"longinfo.$$$", map, EncodeMode::Stored}}, 0, 64);
    // The archive is built as version 0 and then marked version 2 at byte 7, so the stored member
    // named longinfo.$$$ is read as the long-name map.
    bytes[7] = 2;  // version 2, with the hand-made map
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    std::filesystem::create_directories(root / "archive");
    std::filesystem::create_directories(root / "lze_reader");
    // Each save is folded in with &=, so one failed write does not stop the later seeds, and the
    // exit status still reports it.
    bool ok = true;

    const Bytes text = textBytes(5000, 1);
    const std::vector<ArchiveMemberInput> members = {{"stored.png", text, EncodeMode::Stored},
                                                     {"varint.scb", text, EncodeMode::LzVarint},
                                                     {"inverted.ogg", text, EncodeMode::Inverted},
                                                     {"packed.txt", text, EncodeMode::Lze},
                                                     {"a_long_member_name.scb", {'x'}, EncodeMode::Lze}};
    const Bytes v2 = archiveOf(members, 2, 64);
    ok &= save(root / "archive" / "v2_every_mode", v2);
    // Leaves out the last member, the one with the long name.
    ok &= save(root / "archive" / "v0_block_512", archiveOf({members.begin(), members.end() - 1}, 0, 512));
    ok &= save(root / "archive" / "v2_cut_in_last_member", Bytes(v2.begin(), v2.end() - 100));
    // One claim has a huge entry count and a huge size; the other has a count of 1 and only the
    // size wrong.
    ok &= save(root / "archive" / "map_claims_4gib", mapClaims(0x1FFFFFFDu, 0xFFFFFFF0u));
    ok &= save(root / "archive" / "map_claims_size_only", mapClaims(1, 0xFFFFFFF0u));

    // A little over 100000 bytes of input, so the compressed stream holds more than one block.
    const Bytes multi = lzeCompress(textBytes(100003, 2));
    ok &= save(root / "lze_reader" / "multi_block", multi);
    // Keeps the first two thirds in integer arithmetic, which cuts the stream inside the second
    // block.
    ok &= save(root / "lze_reader" / "cut_in_second_block", Bytes(multi.begin(), multi.begin() + static_cast<ptrdiff_t>(multi.size() * 2 / 3)));
    ok &= save(root / "lze_reader" / "empty", lzeCompress({}));
    // Block 1 (length 3): 'a', then a match of 7 cut to 2; block 2 (length 1): 'b'.
    ok &= save(root / "lze_reader" / "cut_match",
               {0x6C, 0x7A, 0, 0, 0, 4, 0x7A, 0x65, 0, 3, 0x4C, 0x33, 0x80, 0x00, 0x7A, 0x65, 0, 1, 0x4C, 0x40});
    Bytes claims = lzeCompress(textBytes(40, 3));
    writeBE32(claims.data() + 2, 0xFFFFFFF0u);
    ok &= save(root / "lze_reader" / "total_claim_4gib", claims);
    if (!ok) std::fprintf(stderr, "make_seeds: could not write the seeds under %s\n", root.c_str());
    return ok ? 0 : 1;
}
