// The assembly listing of a script: disassembly of .scb bytes into text and assembly back.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Writes the listing of a script file into listing. False (with a reason in error) when the file
// is not a script (shorter than its header, or its bytecode runs past its end).
bool disassembleScript(std::span<const uint8_t> file, std::string& listing, std::string& error);

// Assembles a listing into script bytes in the tool layout. False with "LINE: reason" in error.
bool assembleScript(std::string_view listing, std::vector<uint8_t>& file, std::string& error);

// A GBK string as the body of a listing string literal (UTF-8, with escapes for quotes,
// backslashes, control bytes and bytes that are not GBK text), and back.
std::string gbkToListingText(std::string_view gbk);
bool listingTextToGbk(std::string_view text, std::string& gbk, std::string& error);
