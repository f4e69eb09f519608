// The one check that a member name read from an archive or an index is safe to use as a file name.
#include "res/member_name.h"

bool isSafeMemberFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}
