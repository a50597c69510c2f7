#include "navdata/waypoint_store.h"

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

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
#include "resources/ids.h"

namespace vm {

std::atomic<size_t> waypointEntryLimit{SIZE_MAX};

namespace {

// The longest name a waypoint keeps; its field has room for the terminator and two spare
// units after it.
constexpr int WAYPOINT_NAME_CHARACTERS = 37;

// An empty store has room for the next waypoint and the one after it.
constexpr size_t EMPTY_STORE_RECORDS = 2;


void ShowWriteError() { ShowStoreError(u"File write error !!!", u"Full Disk"); }

// Grows `v` to `records` when it holds fewer (see ResizeStoreArray); never shrinks it.
bool GrowArray(std::vector<Waypoint>& v, size_t records) {
  if (records > waypointEntryLimit.load()) return false;
  return v.size() >= records || ResizeStoreArray(v, records, waypointEntryLimit.load());
}

// Waypoints the array really holds. Under the lock.
size_t HeldWaypoints() { return HeldEntries(g.waypointCount.load(), g.waypoints); }

// Appends the encoded record to the waypoints file (created when missing). A part record at
// the end (a write cut short by a crash) is cut off first, so that the new record starts where
// the last whole one ends. True when the record is in the file.
bool AppendRecord(const uint8_t* encoded) {
  std::vector<uint8_t> whole;
  {
    File file;
    if (!file.Open(WAYPOINTS_FILE, OpenMode::ReadExisting)) {
      if (StoreFileExists(WAYPOINTS_FILE)) return false;  // there, but not to be read
    } else {
      const int64_t size = file.Size();
      if (size < 0) return false;
      const size_t wholeSize = static_cast<size_t>(size) / WAYPOINT_SIZE * WAYPOINT_SIZE;
      if (wholeSize != static_cast<size_t>(size)) {
        try {
          whole.resize(wholeSize);
        } catch (const std::bad_alloc&) {
          return false;
        }
        size_t done = 0;
        while (done < wholeSize) {
          const size_t got = file.Read(whole.data() + done, wholeSize - done);
          if (got == 0) return false;
          done += got;
        }
        // The whole records and the new one replace the file in one step.
        whole.insert(whole.end(), encoded, encoded + WAYPOINT_SIZE);
        file.Close();
        return ReplaceStoreFile(WAYPOINTS_FILE, whole.data(), whole.size());
      }
    }
  }
  // A write that stops part-way is cut back to the old length by AppendStoreFile.
  return AppendStoreFile(WAYPOINTS_FILE, encoded, WAYPOINT_SIZE);
}

// Gives the store an empty array with room for two records and a count of 0. False when that
// memory cannot be had (the count is 0 all the same).
bool MakeEmptyStore() {
  std::vector<Waypoint> records;
  const bool allocated = GrowArray(records, EMPTY_STORE_RECORDS);
  {
    auto lock = LockWaypointArray();
    g.waypoints.swap(records);
    g.waypointCount.store(0);
  }
  // The previous array, now in `records`, is released on return, outside the lock.
  return allocated;
}

void ReportAllocationFailure() {
  ShowStoreError(u"Memory alloc error!!", u"Waypoints error");
  g.showWaypoints.store(0);
  UpdateMapMenus();
}

}  // namespace

void FreeWaypoints() {
  std::vector<Waypoint> released;
  {
    auto lock = LockWaypointArray();
    released.swap(g.waypoints);
    g.waypointCount.store(0);
  }
  // The memory itself is released here, outside the lock.
}

void LoadWaypoints() {
  File file;
  const bool opened = file.Open(WAYPOINTS_FILE, OpenMode::ReadExisting);
  const int64_t size = opened ? file.Size() : 0;
  if (size <= 0) {
    // A missing or empty file is an empty list.
    file.Close();
    if (!MakeEmptyStore()) ReportAllocationFailure();
    return;
  }

  FreeWaypoints();
  const size_t count = static_cast<size_t>(size) / WAYPOINT_SIZE;
  std::vector<Waypoint> loaded;
  if (!GrowArray(loaded, count + 2)) {
    file.Close();
    ReportAllocationFailure();
    return;
  }

  // The worker stays idle while the file is read.
  g.workerPaused.store(1);
  size_t read = 0;
  uint8_t record[WAYPOINT_SIZE];
  while (read < count) {
    // A short read is as bad as none: its record would be half zeros.
    if (file.Read(record, WAYPOINT_SIZE) != WAYPOINT_SIZE) break;
    loaded[read] = DecodeWaypoint(record);
    ++read;
  }
  {
    auto lock = LockWaypointArray();
    g.waypoints.swap(loaded);
    // Only the records read whole are waypoints: an unread one would be a nameless point at
    // 0 N 0 E, and the next deletion would write it back into the file in place of the real one.
    g.waypointCount.store(static_cast<int32_t>(read));
  }
  g.workerPaused.store(0);
  file.Close();
  if (read < count) ShowStoreError(u"File read error !!!", u"Disk error");
  RebuildWaypointPixels();
}

void RebuildWaypointPixels() {
  // The cursor is set with no lock held: from another thread the backend may have to wait for
  // the user-interface thread, which may be drawing the waypoints meanwhile.
  BeginWaitCursor();
  {
    const MapCalibration calibration = g.mapDefinition.calibration;
    auto lock = LockWaypointArray();
    const size_t held = HeldWaypoints();
    for (size_t i = 0; i < held; ++i) {
      Waypoint& w = g.waypoints[i];
      PositionToPixel(calibration, w.longitude, w.latitude, w.x, w.y);
    }
  }
  EndWaitCursor();
}

void AppendWaypoint() {
  uint8_t encoded[WAYPOINT_SIZE];
  {
    auto lock = LockWaypointArray();
    const int32_t count = g.waypointCount.load();
    if (count < 0 || static_cast<size_t>(count) >= g.waypoints.size()) return;  // no new record
    EncodeWaypoint(g.waypoints[static_cast<size_t>(count)], encoded);
  }

  if (!AppendRecord(encoded)) ShowWriteError();
  RebuildWaypointPixels();
}

void DeleteWaypoint(int32_t index) {
  std::vector<uint8_t> bytes;
  int32_t count = 0;
  {
    auto lock = LockWaypointArray();
    const size_t held = HeldWaypoints();
    count = static_cast<int32_t>(held);
    if (index < 0 || index >= count) return;
    if (count > 1) {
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

  if (count == 1) {
    // The last waypoint goes with its file; the array stays, empty.
    if (DeleteStoreFile(WAYPOINTS_FILE) || !StoreFileExists(WAYPOINTS_FILE)) {
      auto lock = LockWaypointArray();
      g.waypointCount.store(0);
      return;
    }
    // The file is still there and still holds the waypoint: so does the list.
    ShowWriteError();
    LoadWaypoints();
    return;
  }

  // The kept records in their order replace the file in one step: a full disk or a crash
  // part-way leaves the old file whole.
  if (bytes.empty() || !ReplaceStoreFile(WAYPOINTS_FILE, bytes.data(), bytes.size()))
    ShowWriteError();
  // The list is what the file holds now, new or old.
  LoadWaypoints();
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
  ui().ListReset(dialog, IDC_WAYPOINTS_LIST);
  // Not sorted: the list index is the waypoint index.
  for (const std::u16string& name : names) ui().ListAdd(dialog, IDC_WAYPOINTS_LIST, name.c_str());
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
  const std::u16string_view typed(g.newWaypointName,
                                  WideLength(g.newWaypointName, WAYPOINT_NAME_UNITS - 1));
  const size_t length =
      WholeCharacterUnits(typed, static_cast<size_t>(WAYPOINT_NAME_CHARACTERS));
  for (size_t i = 0; i < length; ++i) created.name[i] = g.newWaypointName[i];
  created.x = picture.x;
  created.y = picture.y;
  PixelToPosition(g.mapDefinition.calibration, created.longitude, created.latitude, picture.x,
                  picture.y);

  {
    auto lock = LockWaypointArray();
    const int32_t count = g.waypointCount.load();
    const size_t index = count > 0 ? static_cast<size_t>(count) : 0;
    if (GrowArray(g.waypoints, index + 2)) {
      g.waypoints[index] = created;  // the spare record behind the last waypoint
    } else {
      lock.unlock();
      ShowStoreError(u"Memory realloc error!!", u"Waypoints error");
      g.showWaypoints.store(0);
      UpdateMapMenus();
      return;
    }
  }

  AppendWaypoint();
  {
    auto lock = LockWaypointArray();
    const int32_t count = g.waypointCount.load();
    if (count >= 0 && static_cast<size_t>(count) < g.waypoints.size())
      g.waypointCount.store(count + 1);
  }
  DrawWaypoints();
}

void ShowWaypointsListDialog() { ui().DialogBox(DIALOG_WAYPOINTS_LIST, WaypointsListDialogProc); }

}  // namespace vm
