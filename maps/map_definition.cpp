#include "maps/map_definition.h"

#include "core/cooperation.h"
#include "core/state.h"
#include "maps/catalogue_index.h"
#include "platform/files.h"

namespace vm {

int ReadMapDefinition(const WChar* path, MapDefinition& record) {
  File file;
  if (!file.Open(path, OpenMode::ReadExisting)) {
    record.calibration = MapCalibration{};
    record.mapFilePath[0] = 0;
    record.bitmapPath[0] = 0;
    record.bitmapWidth = 0;
    record.bitmapHeight = 0;
    return 0;
  }
  uint8_t bytes[MAP_DEFINITION_SIZE];
  size_t n = file.Read(bytes, sizeof bytes);
  DecodeMapDefinitionPrefix(bytes, n, record);
  return 1;
}

void WriteMapDefinition(const MapDefinition& record) {
  uint8_t bytes[MAP_DEFINITION_SIZE];
  EncodeMapDefinition(record, bytes);
  // Replaced as a whole: a save that fails (no such folder, a full disk) or is cut short by
  // a crash leaves the previous definition intact instead of a mix of new and old fields.
  const bool written = ReplaceStoreFile(record.mapFilePath, bytes, sizeof bytes);
  NoteCatalogueWritten();  // the catalogue held in memory reads its definitions again
  if (!written && HasUi()) ui().MessageBox(u"Write error !!!", u"Map Error", MB_OK);
}

void ClearMapDefinition(const ViewHold& view) {
  MapDefinition d = g.mapDefinition;
  d.calibration = MapCalibration{};
  d.mapFilePath[0] = 0;
  d.bitmapPath[0] = 0;
  ReplaceDefinition(view, d);
}

void PrepareMapDefinition(const ViewHold& view) {
  if (g.mapCalibrated.load() == 1 || g.mapDefinition.mapFilePath[0] != 0) return;
  MapDefinition d = g.mapDefinition;
  d.calibration = MapCalibration{};
  d.mapFilePath[0] = 0;
  CopyWideString(d.bitmapPath, g.currentBitmapPath);
  d.bitmapWidth = 0;
  d.bitmapHeight = 0;
  ReplaceDefinition(view, d);
}

void CopyWideString(WChar* destination, const WChar* source) {
  size_t i = 0;
  do {
    destination[i] = source[i];
  } while (source[i++] != 0);
}

}  // namespace vm
