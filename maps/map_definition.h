// Map definition files (.map): one 456-byte MapDefinition record and nothing else.
#pragma once

#include "core/cooperation.h"
#include "core/records.h"

namespace vm {

// 1 when `path` was opened and read (a short file replaces only the leading part of the
// record); 0 when it could not be opened, the record then is all zero with empty paths.
int ReadMapDefinition(const WChar* path, MapDefinition& record);
// Writes the record to the file its mapFilePath names; a failed or short write shows
// "Write error !!!" titled "Map Error".
void WriteMapDefinition(const MapDefinition& record);
// The current definition's calibration to zero and both paths empty; the picture size stays.
// The caller holds the view.
void ClearMapDefinition(const ViewHold& view);
// Before a calibration edit: starts a fresh definition for the open picture unless the
// current map is calibrated or its definition has a file name. The caller holds the view.
void PrepareMapDefinition(const ViewHold& view);
// Copies a 0-terminated text with its terminator; the caller guarantees room.
void CopyWideString(WChar* destination, const WChar* source);

}  // namespace vm
