// Text conversion between the code pages the system meets: GBK (936), Shift-JIS (932), UTF-8,
// UTF-16 and UTF-32.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr int kCodePageUtf8 = 0;  // stands for the ANSI code page: UTF-8 on Linux
inline constexpr int kCodePageShiftJis = 932;
inline constexpr int kCodePageGbk = 936;

// iconv name of a code page number (0, 932, 936), or null for an unknown one.
const char* codePageEncoding(int codePage);

// Converts input between iconv encodings. On a byte sequence the source cannot hold, or a
// character the target cannot hold, returns false and sets *failedAt (when given) to the byte
// offset in input where conversion stopped; output then holds what was converted before it.
bool convertText(std::string_view input, const char* fromEncoding, const char* toEncoding, std::string& output,
                 size_t* failedAt = nullptr);

bool gbkToUtf8(std::string_view gbk, std::string& utf8, size_t* failedAt = nullptr);
bool utf8ToGbk(std::string_view utf8, std::string& gbk, size_t* failedAt = nullptr);
// GBK to code points; bytes that are not valid GBK become U+FFFD, one per byte.
std::u32string gbkToUtf32(std::string_view gbk);
// True when byte starts a two-byte GBK character.
inline bool isGbkLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }
