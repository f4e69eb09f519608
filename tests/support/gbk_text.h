// Test helpers for GBK text written in the tests as UTF-8.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "text/codepage.h"

// The GBK form of UTF-8 text; a character GBK lacks fails the test.
inline std::string gbk(std::string_view utf8) {
    std::string out;
    EXPECT_TRUE(utf8ToGbk(utf8, out)) << utf8;
    return out;
}

inline std::string repeat(std::string_view unit, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += unit;
    return out;
}
