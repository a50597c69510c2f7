#include "maps/map_catalogue.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/dialog_helpers.h"
#include "core/file_pickers.h"
#include "core/menus.h"
#include "core/state.h"
#include "maps/catalogue_index.h"
#include "maps/map_open.h"
#include "maps/map_picture.h"
#include "maps/map_render.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "resources/ids.h"

namespace vm {
namespace {

constexpr const WChar* CATALOGUE = u"Maps.dat";
// The count names the same root file in its "\..." form.
constexpr const WChar* CATALOGUE_ROOT = u"\\Maps.dat";

// Units SamePath compares at most: the length of the program's path buffers.
constexpr size_t SAME_PATH_UNITS = PATH_UNITS;

// The whole entries of the catalogue, as their raw bytes (a part entry at the end is left
// out). False when the catalogue cannot be opened or read to the last whole entry (a failed
// read must never pass for a shorter catalogue, which a rewrite would then make of it); a
// missing catalogue reads as no entries when `missingIsEmpty`.
bool ReadWholeEntries(std::vector<uint8_t>& bytes, bool missingIsEmpty) {
  bytes.clear();
  File file;
  if (!file.Open(CATALOGUE, OpenMode::ReadExisting))
    return missingIsEmpty && !StoreFileExists(CATALOGUE);
  const int64_t size = file.Size();
  if (size < 0) return false;
  const size_t whole = static_cast<size_t>(size) / MAP_ENTRY_SIZE * MAP_ENTRY_SIZE;
  bytes.resize(whole);
  return file.Read(bytes.data(), whole) == whole;
}

enum class CatalogueResult { Done, AlreadyListed, TooLong, NoSuchEntry, ReadFailed, WriteFailed };

CatalogueResult AddEntry(const WChar* path) {
  const size_t length = WideLength(path, MAP_ENTRY_UNITS);
  if (length > MAP_ENTRY_UNITS - 1) return CatalogueResult::TooLong;

  std::vector<uint8_t> bytes;
  if (!ReadWholeEntries(bytes, true)) return CatalogueResult::ReadFailed;
  for (size_t at = 0; at < bytes.size(); at += MAP_ENTRY_SIZE) {
    const MapEntry listed = DecodeMapEntry(bytes.data() + at);
    if (SamePath(listed.path, path)) return CatalogueResult::AlreadyListed;
  }

  MapEntry entry;  // the units after the terminator stay 0
  for (size_t i = 0; i < length; ++i) entry.path[i] = path[i];
  uint8_t encoded[MAP_ENTRY_SIZE];
  EncodeMapEntry(entry, encoded);

  File probe;
  int64_t size = 0;
  if (probe.Open(CATALOGUE, OpenMode::ReadExisting)) size = probe.Size();
  probe.Close();
  bool written;
  if (size >= 0 && static_cast<size_t>(size) == bytes.size()) {
    written = AppendStoreFile(CATALOGUE, encoded, MAP_ENTRY_SIZE);
  } else {
    // A part entry at the end (an append cut short by some other writer): the new catalogue
    // is the whole entries and the new one, put in place in one step.
    bytes.insert(bytes.end(), encoded, encoded + MAP_ENTRY_SIZE);
    written = ReplaceStoreFile(CATALOGUE, bytes.data(), bytes.size());
  }
  NoteCatalogueWritten();
  return written ? CatalogueResult::Done : CatalogueResult::WriteFailed;
}

CatalogueResult DeleteEntry(int index) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeEntries(bytes, false)) return CatalogueResult::ReadFailed;
  const size_t entries = bytes.size() / MAP_ENTRY_SIZE;
  if (index < 0 || static_cast<size_t>(index) >= entries) return CatalogueResult::NoSuchEntry;
  bool written;
  if (entries == 1) {
    written = DeleteStoreFile(CATALOGUE);
  } else {
    // The kept entries byte for byte, in their order.
    const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(index * MAP_ENTRY_SIZE);
    bytes.erase(from, from + static_cast<std::ptrdiff_t>(MAP_ENTRY_SIZE));
    written = ReplaceStoreFile(CATALOGUE, bytes.data(), bytes.size());
  }
  NoteCatalogueWritten();
  return written ? CatalogueResult::Done : CatalogueResult::WriteFailed;
}

// The box of a failed read or write; the catalogue is as it was.
void ShowFailure(CatalogueResult result) {
  if (result == CatalogueResult::ReadFailed) ShowFileReadError();
  if (result == CatalogueResult::WriteFailed) ShowFileWriteError();
}

void ShowPathTooLong() {
  ui().MessageBox(PICKED_PATH_TOO_LONG, PATH_TOO_LONG_CAPTION, MB_OK | MB_ICONERROR);
}

// The list shows every whole entry, read in one go and put in the list at once: a catalogue
// of 10,000 maps opens without a read or a list call per entry. A catalogue that cannot be
// read in one go is read entry by entry, as far as it reads.
void FillList(DialogHandle dialog) {
  CountMapEntries();
  std::vector<std::u16string> paths;
  std::vector<uint8_t> bytes;
  if (ReadWholeEntries(bytes, true)) {
    const size_t count = std::min(bytes.size() / MAP_ENTRY_SIZE,
                                  static_cast<size_t>(std::max(g.catalogueCount.load(), 0)));
    paths.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      const MapEntry entry = DecodeMapEntry(&bytes[i * MAP_ENTRY_SIZE]);
      paths.emplace_back(entry.path, WideLength(entry.path, MAP_ENTRY_UNITS));
    }
  } else {
    for (int i = 0; i < g.catalogueCount.load(); ++i) {
      MapEntry entry;
      ReadMapEntry(i, entry);
      paths.emplace_back(entry.path, WideLength(entry.path, MAP_ENTRY_UNITS));
    }
  }
  ui().ListSetItems(dialog, IDC_MAPS_LIST, std::move(paths));
}

void SelectMap(DialogHandle dialog) {
  const int selection = ui().ListGetSelection(dialog, IDC_MAPS_LIST);
  if (selection < 0) return;
  {
    // The open is one map change: a best-map switch running at the same moment waits, and
    // a pick mode waiting for its tap ends.
    const ViewHold view = TakeViewForCommand();
    if (!view) return;  // the dialog stays open
    MapEntry entry;
    if (ReadMapEntry(selection, entry) == 1) {
      WideCopy(g.currentBitmapPath, PATH_UNITS, entry.path);
      // A definition that names no picture leaves the open map as it is.
      OpenMapDefinition(view, MapRequest::User);
    }
  }
  if (g.mapLoaded.load() != 1) ClearMapArea();
  ui().EndDialog(dialog, IDOK);
}

void AddMap(DialogHandle dialog) {
  // The picker writes into a buffer of its own: currentBitmapPath names the open picture,
  // which a zoom change reopens.
  WChar picked[PATH_UNITS] = {};
  WChar* const previousTarget = dataFileTarget;
  dataFileTarget = picked;
  PickDataFileToOpen(u"Map file\0*.map\0");
  dataFileTarget = previousTarget;
  if (picked[0] == 0) return;

  const CatalogueResult result = AddEntry(picked);
  switch (result) {
    case CatalogueResult::Done:
      ui().ListAdd(dialog, IDC_MAPS_LIST, picked);
      CountMapEntries();
      break;
    case CatalogueResult::TooLong:
      ShowPathTooLong();
      break;
    case CatalogueResult::AlreadyListed:
    case CatalogueResult::NoSuchEntry:
      break;
    case CatalogueResult::ReadFailed:
    case CatalogueResult::WriteFailed:
      ShowFailure(result);
      break;
  }
}

void DeleteMap(DialogHandle dialog) {
  if (g.catalogueCount.load() == 0) return;
  const int selection = ui().ListGetSelection(dialog, IDC_MAPS_LIST);
  if (selection < 0) return;
  // Asked once: the entry goes for good, its map's files stay.
  if (ui().MessageBox(DELETE_ENTRY_QUESTION, u"List of Maps", MB_OKCANCEL | MB_ICONWARNING) !=
      IDOK)
    return;
  const CatalogueResult result = DeleteEntry(selection);
  if (result != CatalogueResult::Done) {
    ShowFailure(result);
    return;
  }
  ui().ListRemove(dialog, IDC_MAPS_LIST, selection);
  CountMapEntries();
}

bool ListOfMapsDialogProc(DialogHandle dialog, DialogEvent event, int commandId) {
  if (event == DialogEvent::Init) {
    FillList(dialog);
    return true;
  }
  switch (commandId) {
    case IDC_MAPS_SELECT:
      SelectMap(dialog);
      return true;
    case IDC_MAPS_ADD:
      AddMap(dialog);
      return true;
    case IDC_MAPS_DELETE:
      DeleteMap(dialog);
      return true;
    case IDCANCEL:
      ui().EndDialog(dialog, IDCANCEL);
      return true;
    default:
      return false;
  }
}

}  // namespace

int CountMapEntries() {
  File file;
  int32_t count = 0;
  if (file.Open(CATALOGUE_ROOT, OpenMode::ReadExisting)) {
    const int64_t size = file.Size();
    if (size > 0) count = static_cast<int32_t>(static_cast<uint64_t>(size) / MAP_ENTRY_SIZE);
  }
  g.catalogueCount.store(count);
  return count;
}

int ReadMapEntry(int index, MapEntry& entry) {
  entry = MapEntry{};
  File file;
  if (!file.Open(CATALOGUE, OpenMode::ReadExisting)) {
    g.catalogueCount.store(0);
    return 0;
  }
  if (index < 0) return 0;
  const int64_t at = static_cast<int64_t>(index) * static_cast<int64_t>(MAP_ENTRY_SIZE);
  if (file.Seek(at, SeekFrom::Begin) != at) return 0;
  uint8_t bytes[MAP_ENTRY_SIZE];
  size_t done = 0;
  while (done < MAP_ENTRY_SIZE) {
    const size_t got = file.Read(bytes + done, MAP_ENTRY_SIZE - done);
    if (got == 0) return 0;  // no whole entry there
    done += got;
  }
  entry = DecodeMapEntry(bytes);
  return 1;
}

int AppendMapEntry(const WChar* path) {
  const CatalogueResult result = AddEntry(path);
  return result == CatalogueResult::Done || result == CatalogueResult::AlreadyListed ? 1 : 0;
}

int DeleteMapEntry(int index) { return DeleteEntry(index) == CatalogueResult::Done ? 1 : 0; }

bool SamePath(const WChar* a, const WChar* b) {
  for (size_t i = 0; i < SAME_PATH_UNITS; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == 0) return true;
  }
  return false;  // agree in every unit compared without ending
}

void ShowListOfMapsDialog() { ui().DialogBox(DIALOG_LIST_OF_MAPS, ListOfMapsDialogProc); }

}  // namespace vm
