// vnlint on translators' catalogues: a script with the translations in place as import puts them,
// and the findings moved onto the .po lines of the entries that hold the text.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "tools/gametext/catalogue.h"
#include "tools/vnlint/lint.h"

// The script with its translations, for lintScript: untranslated and fuzzy entries keep the
// original, as import does. A translation import refuses (text GBK cannot hold, a line break)
// keeps the original too and is a finding at its catalogue's line and column; an entry import
// leaves out (its msgid is no longer the script's text) is a finding at the entry. inUse gets the
// strings whose translation is in the script.
LintInput lintInputFromCatalogues(const GameScript& script, const std::map<uint32_t, Translation>& translations,
                                  std::set<uint32_t>& inUse);

// Moves each finding about a string that an entry translates onto that entry: the catalogue, the
// msgstr's line and, where the translation is in use, the column of the character.
void placeFindingsOnCatalogues(LintReport& report, const std::map<uint32_t, Translation>& translations,
                               const std::set<uint32_t>& inUse);
