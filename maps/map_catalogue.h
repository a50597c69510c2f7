// The map catalogue "Maps.dat" in the root of the store: a plain sequence of 100-byte
// entries, each the path of one .map file, and the "List  of Maps" dialog (134) over it.
#pragma once

#include "core/records.h"
#include "platform/wide.h"

namespace vm {

// Sets `catalogueCount` to the whole entries of "\Maps.dat" (a trailing part entry is
// ignored), 0 when the file cannot be opened; returns the count.
int CountMapEntries();

// Reads entry `index` of "Maps.dat": 1 when read. 0 with an empty entry when there is no such
// whole entry; when the catalogue cannot be opened at all `catalogueCount` becomes 0 too.
int ReadMapEntry(int index, MapEntry& entry);

// Appends `path` as a new entry of "Maps.dat" (created when missing) unless an entry of the
// same path (SamePath) is listed already. A part entry left at the end of the file is cut off
// first, so the new entry follows the last whole one. 1 when the path is listed afterwards,
// 0 when it does not fit an entry (MAP_ENTRY_UNITS - 1 characters at most) or the catalogue
// cannot be written; the catalogue is then as it was.
int AppendMapEntry(const WChar* path);

// Removes entry `index` of "Maps.dat", keeping the others in their order. The new catalogue
// replaces the old one in one step: at any moment the file is the old catalogue or the new
// one. Removing the only entry removes the file. 1 when removed, 0 when there is no such
// entry or the catalogue cannot be rewritten (it is then as it was).
int DeleteMapEntry(int index);
// What "&Delete" of the List of Maps asks before an entry goes (OK, Cancel).
inline constexpr const char16_t* DELETE_ENTRY_QUESTION =
    u"Delete this map from the List of Maps? Its files stay.";

// True when the two texts are equal unit for unit (case matters) and end at the same place
// within their first 100 units.
bool SamePath(const WChar* a, const WChar* b);

// The modal "List  of Maps" dialog over the main window.
void ShowListOfMapsDialog();

}  // namespace vm
