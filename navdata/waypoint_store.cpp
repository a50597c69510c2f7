#include "navdata/waypoint_store.h"

#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/cooperation.h"
#include "core/dialog_helpers.h"
#include "core/menus.h"
#include "core/nav_locks.h"
#include "core/records.h"
#include "core/state.h"
#include "geo/calibration.h"
#include "geo/pixel_position.h"
#include "navdata/store_arrays.h"
#include "overlay/overlays.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "platform/wide.h"
#include "resources/ids.h"

namespace vm {

std::atomic<size_t> waypointEntryLimit{SIZE_MAX};
std::atomic<void (*)()> waypointsReadHook{nullptr};

namespace {

// The longest name a waypoint keeps; its field has room for the terminator and two spare
// units after it.
constexpr int WAYPOINT_NAME_CHARACTERS = 37;

// An empty store has room for the next waypoint and the one after it.
constexpr size_t EMPTY_STORE_RECORDS = 2;

// What an operation on the store found that the user must be told. It is told once the
// store's lock is let go: a box from the map check's thread waits for the user-interface
// thread, which may be waiting for the lock.
struct StoreReport {
  bool writeFailed = false;
  bool noMemory = false;
  bool readFailed = false;
};

void ReportAllocationFailure() {
  ShowStoreError(u"Memory alloc error!!", u"Waypoints error");
  g.showWaypoints.store(0);
  UpdateMapMenus();
}

void Tell(const StoreReport& report) {
  if (report.writeFailed) ShowFileWriteError();
  if (report.noMemory) ReportAllocationFailure();
  if (report.readFailed) ShowStoreError(u"File read error !!!", u"Disk error");
}

// Grows `v` to `records` when it holds fewer (see ResizeStoreArray); never shrinks it.
bool GrowArray(std::vector<Waypoint>& v, size_t records) {
  if (records > waypointEntryLimit.load()) return false;
  return v.size() >= records || ResizeStoreArray(v, records, waypointEntryLimit.load());
}

// Waypoints the array really holds. Under the array lock.
size_t HeldWaypoints() { return HeldEntries(g.waypointCount.load(), g.waypoints); }

// Adds the encoded records (whole ones, back to back) behind the whole records of the file,
// which is created when missing. A part record at its end (a write cut short by a crash) is
// cut off first, so that the new records start where the last whole one ends. One record
// behind whole ones is appended in place (a write that stops part-way is cut back to the old
// length); anything else replaces the file in one step, so that a full disk or a crash leaves
// the old file whole, never half of what was added. True when the records are in the file.
// Under the store lock.
bool AddRecords(const std::vector<uint8_t>& encoded) {
  std::vector<uint8_t> bytes;
  {
    File file;
    if (!file.Open(WAYPOINTS_FILE, OpenMode::ReadExisting)) {
      if (StoreFileExists(WAYPOINTS_FILE)) return false;  // there, but not to be read
    } else {
      const int64_t size = file.Size();
      if (size < 0) return false;
      const size_t wholeSize = static_cast<size_t>(size) / WAYPOINT_SIZE * WAYPOINT_SIZE;
      if (wholeSize != static_cast<size_t>(size) || encoded.size() != WAYPOINT_SIZE) {
        try {
          bytes.resize(wholeSize);
        } catch (const std::bad_alloc&) {
          return false;
        }
        size_t done = 0;
        while (done < wholeSize) {
          const size_t got = file.Read(bytes.data() + done, wholeSize - done);
          if (got == 0) return false;
          done += got;
        }
      } else {
        file.Close();
        return AppendStoreFile(WAYPOINTS_FILE, encoded.data(), encoded.size());
      }
    }
  }
  if (bytes.empty() && encoded.size() == WAYPOINT_SIZE)
    return AppendStoreFile(WAYPOINTS_FILE, encoded.data(), encoded.size());
  try {
    bytes.insert(bytes.end(), encoded.begin(), encoded.end());
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return ReplaceStoreFile(WAYPOINTS_FILE, bytes.data(), bytes.size());
}

// Gives the store an empty array with room for two records and a count of 0. False when that
// memory cannot be had (the count is 0 all the same). Under the store lock.
bool MakeEmptyStore() {
  std::vector<Waypoint> records;
  const bool allocated = GrowArray(records, EMPTY_STORE_RECORDS);
  {
    auto lock = LockWaypointArray();
    g.waypoints.swap(records);
    g.waypointCount.store(0);
  }
  // The previous array, now in `records`, is released on return, outside the array lock.
  return allocated;
}

// Releases the array and sets the count to 0. Under the store lock.
void Release() {
  std::vector<Waypoint> released;
  {
    auto lock = LockWaypointArray();
    released.swap(g.waypoints);
    g.waypointCount.store(0);
  }
  // The memory itself is released here, outside the array lock.
}

// LoadWaypoints under the store lock: the file read, each record given its pixel on the
// current map, and the list put in place in one swap; nothing else can change the file or
// the list in between.
void Reload(StoreReport& report) {
  File file;
  const bool opened = file.Open(WAYPOINTS_FILE, OpenMode::ReadExisting);
  const int64_t size = opened ? file.Size() : 0;
  if (size <= 0) {
    // A missing or empty file is an empty list.
    file.Close();
    if (!MakeEmptyStore()) report.noMemory = true;
    return;
  }

  const size_t count = static_cast<size_t>(size) / WAYPOINT_SIZE;
  std::vector<Waypoint> loaded;
  if (!GrowArray(loaded, count + 2)) {
    file.Close();
    Release();
    report.noMemory = true;
    return;
  }

  // The worker stays idle while the file is read.
  std::optional<WorkerPause> pause;
  pause.emplace();
  // A short read is as bad as none: its record would be half zeros, and it is not taken.
  size_t at = 0;
  const size_t read = ReadRecords(file, WAYPOINT_SIZE, count, [&](const uint8_t* record) {
    loaded[at++] = DecodeWaypoint(record);
    return true;
  });
  file.Close();
  if (void (*hook)() = waypointsReadHook.load()) hook();
  // The pixels are those of the map shown now; a map change after this reloads the list.
  const MapCalibration calibration = CurrentCalibration();
  PlaceOnMap(calibration, loaded, read);
  {
    auto lock = LockWaypointArray();
    g.waypoints.swap(loaded);
    // Only the records read whole are waypoints: an unread one would be a nameless point at
    // 0 N 0 E, and the next deletion would write it back into the file in place of the real one.
    g.waypointCount.store(static_cast<int32_t>(read));
  }
  pause.reset();
  if (read < count) report.readFailed = true;
  // The previous array, now in `loaded`, is released on return, outside the array lock.
}

}  // namespace

void FreeWaypoints() {
  auto store = LockWaypointStore();
  Release();
}

void LoadWaypoints() {
  StoreReport report;
  // The cursor is set with no lock held: from another thread the backend may have to wait for
  // the user-interface thread, which may be waiting for the lock meanwhile.
  BeginWaitCursor();
  {
    auto store = LockWaypointStore();
    Reload(report);
  }
  EndWaitCursor();
  Tell(report);
}

void RebuildWaypointPixels() {
  BeginWaitCursor();
  {
    auto store = LockWaypointStore();
    const MapCalibration calibration = CurrentCalibration();
    auto lock = LockWaypointArray();
    PlaceOnMap(calibration, g.waypoints, HeldWaypoints());
  }
  EndWaitCursor();
}

bool AppendWaypoint(const Waypoint& created) {
  StoreReport report;
  bool grown = false;
  BeginWaitCursor();
  {
    auto store = LockWaypointStore();
    size_t index = 0;
    {
      auto lock = LockWaypointArray();
      index = HeldWaypoints();
      // The new one goes into the spare record behind the last, with a spare one behind it.
      grown = GrowArray(g.waypoints, index + 2);
      if (grown) g.waypoints[index] = created;
    }
    if (grown) {
      std::vector<uint8_t> encoded(WAYPOINT_SIZE);
      EncodeWaypoint(created, encoded.data());
      // A failed write leaves the new waypoint in the list but not in the file until the file
      // is next rewritten.
      if (!AddRecords(encoded)) report.writeFailed = true;
      const MapCalibration calibration = CurrentCalibration();
      auto lock = LockWaypointArray();
      // The waypoints before it get their pixels on the current map; the new one keeps the
      // pixel of its tap.
      PlaceOnMap(calibration, g.waypoints, index);
      g.waypointCount.store(static_cast<int32_t>(index + 1));
    }
  }
  EndWaitCursor();
  if (!grown) {
    ShowStoreError(u"Memory realloc error!!", u"Waypoints error");
    g.showWaypoints.store(0);
    UpdateMapMenus();
    return false;
  }
  Tell(report);
  return true;
}

bool AppendWaypoints(const std::vector<Waypoint>& added) {
  StoreReport report;
  bool written = false;
  BeginWaitCursor();
  {
    auto store = LockWaypointStore();
    std::vector<uint8_t> encoded;
    try {
      encoded.resize(added.size() * WAYPOINT_SIZE);
      for (size_t i = 0; i < added.size(); ++i)
        EncodeWaypoint(added[i], &encoded[i * WAYPOINT_SIZE]);
      written = AddRecords(encoded);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    if (written) Reload(report);
  }
  EndWaitCursor();
  Tell(report);
  return written;
}

void DeleteWaypoint(int32_t index) {
  StoreReport report;
  BeginWaitCursor();
  {
    auto store = LockWaypointStore();
    std::vector<uint8_t> bytes;
    size_t held = 0;
    {
      auto lock = LockWaypointArray();
      held = HeldWaypoints();
      if (index >= 0 && static_cast<size_t>(index) < held && held > 1) {
        try {
          bytes.resize((held - 1) * WAYPOINT_SIZE);
        } catch (const std::bad_alloc&) {
          bytes.clear();
        }
        size_t at = 0;
        for (size_t i = 0; i < held && !bytes.empty(); ++i) {
          if (i == static_cast<size_t>(index)) continue;
          EncodeWaypoint(g.waypoints[i], &bytes[at]);
          at += WAYPOINT_SIZE;
        }
      }
    }
    if (index < 0 || static_cast<size_t>(index) >= held) {
      // No such waypoint (any more): nothing changes.
    } else if (held == 1) {
      // The last waypoint goes with its file; the array stays, empty.
      if (DeleteStoreFile(WAYPOINTS_FILE) || !StoreFileExists(WAYPOINTS_FILE)) {
        auto lock = LockWaypointArray();
        g.waypointCount.store(0);
      } else {
        // The file is still there and still holds the waypoint: so does the list.
        report.writeFailed = true;
        Reload(report);
      }
    } else {
      // The kept records in their order replace the file in one step: a full disk or a crash
      // part-way leaves the old file whole.
      if (bytes.empty() || !ReplaceStoreFile(WAYPOINTS_FILE, bytes.data(), bytes.size()))
        report.writeFailed = true;
      // The list is what the file holds now, new or old.
      Reload(report);
    }
  }
  EndWaitCursor();
  Tell(report);
}

namespace {

bool WaypointNameDialogProc(DialogHandle dialog, DialogEvent event, int commandId) {
  if (event == DialogEvent::Init) {
    g.newWaypointName[0] = 0;
    ui().SetItemText(dialog, IDC_WAYPOINT_NAME, u"");
    return true;
  }
  switch (commandId) {
    case IDC_WAYPOINT_NAME_OK: {
      WChar typed[WAYPOINT_NAME_CHARACTERS + 1] = {};
      ui().GetItemText(dialog, IDC_WAYPOINT_NAME, typed, WAYPOINT_NAME_CHARACTERS + 1);
      WideCopy(g.newWaypointName, WAYPOINT_NAME_UNITS, typed);
      // An empty name is no name: the dialog stays open.
      if (g.newWaypointName[0] != 0) ui().EndDialog(dialog, IDOK);
      return true;
    }
    case IDC_WAYPOINT_NAME_CANCEL:
    case IDCANCEL:
      g.newWaypointName[0] = 0;
      ui().EndDialog(dialog, IDCANCEL);
      return true;
    default:
      return false;
  }
}

void FillWaypointsList(DialogHandle dialog) {
  BeginWaitCursor();
  // The names are copied out under the lock and listed with none held.
  std::vector<std::u16string> names;
  {
    auto lock = LockWaypointArray();
    const size_t held = HeldWaypoints();
    names.reserve(held);
    for (size_t i = 0; i < held; ++i) {
      const Waypoint& w = g.waypoints[i];
      names.emplace_back(w.name, WideLength(w.name, WAYPOINT_NAME_UNITS));
    }
  }
  // Not sorted: the list index is the waypoint index.
  ui().ListSetItems(dialog, IDC_WAYPOINTS_LIST, std::move(names));
  EndWaitCursor();
}

bool WaypointsListDialogProc(DialogHandle dialog, DialogEvent event, int commandId) {
  if (event == DialogEvent::Init) {
    FillWaypointsList(dialog);
    return true;
  }
  switch (commandId) {
    case IDC_WAYPOINTS_SELECT: {
      const int selection = ui().ListGetSelection(dialog, IDC_WAYPOINTS_LIST);
      if (selection < 0) return true;  // nothing chosen yet: the dialog stays open
      g.selectedWaypoint.store(selection);
      ui().EndDialog(dialog, IDOK);
      return true;
    }
    case IDC_WAYPOINTS_CANCEL:
    case IDCANCEL:
      g.selectedWaypoint.store(-1);
      ui().EndDialog(dialog, IDCANCEL);
      return true;
    default:
      return false;
  }
}

}  // namespace

int ShowWaypointNameDialog() {
  return ui().DialogBox(DIALOG_WAYPOINT_NAME, WaypointNameDialogProc);
}

void CreateWaypointAt(PixelPoint picture) {
  ShowWaypointNameDialog();
  if (g.newWaypointName[0] == 0) return;  // cancelled: nothing is created

  Waypoint created;  // the units after the name's terminator stay 0
  SetWaypointName(created, g.newWaypointName,
                  WideLength(g.newWaypointName, WAYPOINT_NAME_UNITS - 1));
  created.x = picture.x;
  created.y = picture.y;
  PixelToPosition(CurrentCalibration(), created.longitude, created.latitude, picture.x,
                  picture.y);

  if (AppendWaypoint(created)) DrawWaypoints();
}

bool SetWaypointName(Waypoint& waypoint, const WChar* name, size_t length) {
  // To 37 units, a character of two units kept whole or left out.
  const size_t kept = WholeCharacterUnits(std::u16string_view(name, length),
                                          static_cast<size_t>(WAYPOINT_NAME_CHARACTERS));
  for (size_t i = 0; i < WAYPOINT_NAME_UNITS; ++i) waypoint.name[i] = i < kept ? name[i] : 0;
  return kept < length;
}

void ShowWaypointsListDialog() { ui().DialogBox(DIALOG_WAYPOINTS_LIST, WaypointsListDialogProc); }

}  // namespace vm
