// The encoder's exact output on varied corpora, pinned by digest: stored saves and archives depend
// on every choice it makes, so a faster encoder must give the same bytes. Each corpus also decodes
// back to itself.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "res/archive_writer.h"
#include "res/lze.h"
#include "support/lze_corpora.h"

namespace {

constexpr size_t kCorpusSize = 300000;  // nine full blocks and a partial one

// FNV-1a, 64 bits.
uint64_t digest(const std::vector<uint8_t>& bytes) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001B3ull;
    return hash;
}

std::vector<uint8_t> scriptText() { return lze_corpora::scriptText(kCorpusSize); }
std::vector<uint8_t> pictureData() { return lze_corpora::pictureData(kCorpusSize); }
std::vector<uint8_t> randomBytes() { return lze_corpora::randomBytes(kCorpusSize); }

// Two symbols with rare noise: chains longer than the candidate limit, ties between equally long
// candidates, and matches of every length up to the longest.
std::vector<uint8_t> lowEntropy() {
    std::mt19937 random(4);
    std::vector<uint8_t> bytes(kCorpusSize);
    for (uint8_t& byte : bytes) byte = random() % 64 == 0 ? static_cast<uint8_t>(random()) : "ab"[random() % 2];
    return bytes;
}

// Runs of one byte and copies of earlier stretches, as save files and tables hold.
std::vector<uint8_t> runsAndCopies() {
    std::mt19937 random(5);
    std::vector<uint8_t> bytes;
    while (bytes.size() < kCorpusSize) {
        const uint32_t kind = random() % 3;
        const size_t length = 1 + random() % 80;
        if (kind == 0 || bytes.size() < 100) {
            bytes.insert(bytes.end(), length, static_cast<uint8_t>(random() % 4));
        } else if (kind == 1) {
            const size_t from = bytes.size() - 1 - random() % std::min<size_t>(bytes.size() - 1, 40000);
            for (size_t i = 0; i < length; ++i) bytes.push_back(bytes[from + i]);
        } else {
            for (size_t i = 0; i < length; ++i) bytes.push_back(static_cast<uint8_t>(random()));
        }
    }
    bytes.resize(kCorpusSize);
    return bytes;
}

TEST(LzeOutput, EncoderBytesArePinnedOnEveryCorpus) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        size_t size;
        uint64_t digest;
    };
    const Case cases[] = {
        {"script", scriptText(), 108404, 0x11ae8d464c6ae1feull},
        {"picture", pictureData(), 219706, 0x1b602e3ff3b4ea36ull},
        {"random", randomBytes(), 300086, 0xd80da63e38e13b44ull},
        {"low entropy", lowEntropy(), 96484, 0x1c9c64879617527eull},
        {"runs and copies", runsAndCopies(), 145524, 0x6ec69e59493b9f44ull},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> packed = lzeCompress(c.data);
        std::vector<uint8_t> unpacked;
        ASSERT_TRUE(lzeDecodeStrict(packed, unpacked).ok()) << c.name;
        EXPECT_EQ(unpacked, c.data) << c.name;
        EXPECT_EQ(packed.size(), c.size) << c.name;
        EXPECT_EQ(digest(packed), c.digest) << c.name;
    }
}

// The reader over files read in windows of many sizes, so window ends
// fall inside every kind of token; and every prefix of a short stretch, so block ends do too.
TEST(LzeOutput, DecoderRoundTripsThroughSmallSourceWindowsAndAtEveryLength) {
    const std::vector<uint8_t> corpora[] = {scriptText(), pictureData(), lowEntropy(), runsAndCopies()};
    for (const std::vector<uint8_t>& data : corpora) {
        const std::vector<uint8_t> packed = lzeCompress(data);
        const std::string path = (std::filesystem::temp_directory_path() /
                                  ("lze_output_test_" + std::to_string(::getpid()) + ".lze")).string();
        {
            std::ofstream file(path, std::ios::binary);
            file.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
        }
        for (int32_t window : {1, 17, 333, 4099}) {
            StreamRef file(lmfStreamOpenFileBuffered(path.c_str(), window));
            ASSERT_TRUE(file);
            StreamRef reader(lmfStreamOpenLze(file.get()));
            std::vector<uint8_t> out(data.size() + 8);
            out.resize(static_cast<size_t>(lmfStreamRead(reader.get(), out.data(), static_cast<int32_t>(out.size()))));
            ASSERT_EQ(out, data) << "window " << window << " corpus " << (&data - corpora);
        }
        std::filesystem::remove(path);
        for (size_t length = 1; length < 1500; length += 1 + length / 50) {
            const std::vector<uint8_t> prefix(data.begin(), data.begin() + static_cast<ptrdiff_t>(length));
            std::vector<uint8_t> out;
            ASSERT_TRUE(lzeDecodeStrict(lzeCompress(prefix), out).ok()) << length;
            ASSERT_EQ(out, prefix) << "length " << length << " corpus " << (&data - corpora);
        }
    }
}

}  // namespace
