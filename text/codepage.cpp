// Code-page conversion over glibc's iconv.
#include "text/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

// Maps the header's code page numbers to iconv names; returning null for any other number lets a
// caller reject an unknown code page before it calls convertText.
const char* codePageEncoding(int codePage) {
    switch (codePage) {
        case kCodePageUtf8: return "UTF-8";
        case kCodePageShiftJis: return "CP932";
        case kCodePageGbk: return "GBK";
        default: return nullptr;
    }
}

bool convertText(std::string_view input, const char* fromEncoding, const char* toEncoding, std::string& output,
                 size_t* failedAt) {
    output.clear();
    // iconv_open takes the target first and the source second; an unsupported pair reports offset
    // 0 because nothing was read.
    iconv_t converter = iconv_open(toEncoding, fromEncoding);
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        if (failedAt) *failedAt = 0;
        return false;
    }
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char chunk[4096];
    bool ok = true;
    // Each pass fills at most the 4096-byte chunk. E2BIG only means the chunk is full, so the loop
    // appends it and calls again. Any other error, such as an invalid sequence or one cut off at
    // the end of input, stops the loop with in still pointing at the failing byte.
    while (inLeft > 0) {
        char* out = chunk;
        size_t outLeft = sizeof chunk;
        const size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
        output.append(chunk, static_cast<size_t>(out - chunk));
        if (result == static_cast<size_t>(-1) && errno != E2BIG) {
            ok = false;
            break;
        }
    }
    if (ok) {
        char* out = chunk;
        size_t outLeft = sizeof chunk;
        // The call with null input flushes any shift state or pending output the converter still
        // holds.
        iconv(converter, nullptr, nullptr, &out, &outLeft);
        output.append(chunk, static_cast<size_t>(out - chunk));
    }
    // in has moved past every converted byte, so the difference is the byte offset of the first
    // unconverted one.
    if (!ok && failedAt) *failedAt = static_cast<size_t>(in - input.data());
    iconv_close(converter);
    return ok;
}

bool gbkToUtf8(std::string_view gbk, std::string& utf8, size_t* failedAt) {
    return convertText(gbk, "GBK", "UTF-8", utf8, failedAt);
}

bool utf8ToGbk(std::string_view utf8, std::string& gbk, size_t* failedAt) {
    return convertText(utf8, "UTF-8", "GBK", gbk, failedAt);
}

std::u32string gbkToUtf32(std::string_view gbk) {
    std::u32string result;
    std::string whole;
    if (convertText(gbk, "GBK", "UTF-32LE", whole)) {
        result.resize(whole.size() / 4);
        std::memcpy(result.data(), whole.data(), result.size() * 4);
        return result;
    }
    size_t position = 0;
    while (position < gbk.size()) {
        const size_t length =
            (isGbkLeadByte(static_cast<unsigned char>(gbk[position])) && position + 1 < gbk.size()) ? 2 : 1;
        std::string utf32;
        if (convertText(gbk.substr(position, length), "GBK", "UTF-32LE", utf32) && utf32.size() == 4) {
            char32_t codePoint = 0;
            std::memcpy(&codePoint, utf32.data(), 4);
            result.push_back(codePoint);
            position += length;
        } else {
            result.push_back(U'\uFFFD');
            position += 1;
        }
    }
    return result;
}
