// The one check that a member name read from an archive or an index is safe to use as a file name.
#pragma once

#include <string_view>

// True when the name names a plain file in the current directory: not empty, not "." or "..",
// no '/' and no NUL. A backslash is an ordinary character in a Linux file name.
bool isSafeMemberFileName(std::string_view name);
