// scbinsert: writes the lines of edited text files back into the string tables of scripts.
#pragma once

#include <string>

#include "text/script_text.h"

struct ScbInsertOptions {
    bool utf8Text = false;  // -u: text files are UTF-8, converted to GBK
};

// Rebuilds OUTPUT_dir/name from SCB_dir/name and TEXT_dir/name; prints progress and errors. The
// output is replaced only by a complete script: on any failure an earlier output stays as it was.
bool insertScriptText(const std::string& name, const ScbInsertOptions& options);

// The whole run in the current directory (banner, enumeration, each file); returns the exit code.
int runScbInsert(const ScbInsertOptions& options);
