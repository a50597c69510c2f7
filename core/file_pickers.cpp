#include "core/file_pickers.h"

#include <string>
#include <vector>

#include "platform/files.h"
#include "resources/ids.h"
#include "core/state.h"
#include "core/text_helpers.h"

namespace vm {

WChar loadFileText[PATH_UNITS] = {};
WChar dataFilePath[PATH_UNITS] = {};
WChar* dataFileTarget = dataFilePath;

namespace {

// Room for any host path the platform dialogs may return before it is put in the store's
// "\..." form and measured against the 50-unit name buffer.
constexpr int HOST_NAME_UNITS = 4096;

// The unit that "Browse..." leaves in loadFileText.
constexpr WChar BROWSE_MARK = 1;

void ShowTooLong(const WChar* text) {
  ui().MessageBox(text, PATH_TOO_LONG_CAPTION, MB_OK | MB_ICONERROR);
}

// A path the platform dialog returned, in the form the program keeps: a host path inside
// the file store becomes its "\..." store path; any other path is kept as it is.
std::u16string KeptForm(const WChar* chosen) {
  std::u16string path(chosen);
  if (!path.empty() && path[0] == u'/') {
    std::u16string inStore = StorePathOf(WideToUtf8(path));
    if (!inStore.empty()) return inStore;
  }
  return path;
}

// The folder of the open map, where its neighbours and its tracks usually lie ("\maps" for
// "\maps\alps.map", "\" for "\alps.map"); empty when no map is open or its path names no
// folder (the chooser then starts in the root of the store).
std::u16string OpenMapFolder() {
  // The map-opening code writes the path; a copy is taken at once, as the menus read it.
  std::u16string path;
  for (size_t i = 0; i + 1 < PATH_UNITS && g.currentMapFilePath[i] != 0; ++i)
    path.push_back(g.currentMapFilePath[i]);
  size_t cut = path.find_last_of(u"\\/");
  if (cut == std::u16string::npos) return {};
  return path.substr(0, cut == 0 ? 1 : cut);
}

// The platform's open or save dialog with the caller's filter; the chosen name, or empty.
void AskPlatformDialog(bool save, const WChar* filter, WChar* result) {
  result[0] = 0;
  const WChar* pattern = filter + WideLength(filter) + 1;
  const std::u16string startFolder = OpenMapFolder();
  FileDialogRequest request{save ? u"Save As" : u"Open File", filter, pattern, HOST_NAME_UNITS,
                            startFolder.c_str()};
  std::vector<WChar> chosen(HOST_NAME_UNITS, 0);
  bool ok = save ? ui().GetSaveFileName(request, chosen.data())
                 : ui().GetOpenFileName(request, chosen.data());
  if (!ok) return;
  std::u16string kept = KeptForm(chosen.data());
  if (kept.size() > static_cast<size_t>(PICKED_NAME_UNITS - 1)) {
    ShowTooLong(PICKED_PATH_TOO_LONG);
    return;
  }
  WideCopy(result, PATH_UNITS, kept);
}

void PickInto(WChar* result, const WChar* filter) {
  ui().DialogBox(DIALOG_LOAD_FILE, LoadFileDialogProc);
  if (loadFileText[0] == 0) {
    result[0] = 0;
  } else if (loadFileText[0] == BROWSE_MARK) {
    AskPlatformDialog(false, filter, result);
  } else {
    WideCopy(result, PATH_UNITS, loadFileText);
  }
}

}  // namespace

bool LoadFileDialogProc(DialogHandle dialog, DialogEvent event, int commandId) {
  if (event == DialogEvent::Init) {
    loadFileText[0] = 0;
    ui().SetItemText(dialog, IDC_LOAD_PATH, loadFileText);
    return true;
  }
  switch (commandId) {
    case IDC_LOAD_OK: {
      // Read into a larger buffer, so that a path longer than loadFileText is seen and
      // refused instead of being cut.
      std::vector<WChar> typed(HOST_NAME_UNITS, 0);
      int length = ui().GetItemText(dialog, IDC_LOAD_PATH, typed.data(), HOST_NAME_UNITS);
      if (length > static_cast<int>(PATH_UNITS) - 1) {
        ShowTooLong(TYPED_PATH_TOO_LONG);
        return true;  // stays open for a shorter path
      }
      WideCopy(loadFileText, PATH_UNITS, typed.data());
      if (loadFileText[0] != 0) ui().EndDialog(dialog, IDOK);
      return true;
    }
    case IDC_LOAD_CLOSE:
      loadFileText[0] = 0;
      ui().EndDialog(dialog, IDCANCEL);
      return true;
    case IDC_LOAD_BROWSE:
      loadFileText[0] = BROWSE_MARK;
      loadFileText[1] = 0;
      ui().EndDialog(dialog, IDOK);
      return true;
    case IDCANCEL:
      ui().EndDialog(dialog, IDCANCEL);
      return true;
    default:
      return false;
  }
}

void PickFileToOpen(const WChar* filter) { PickInto(g.currentBitmapPath, filter); }

void PickFileToOpenInto(WChar* result, const WChar* filter) { PickInto(result, filter); }

void PickDataFileToOpen(const WChar* filter) { PickInto(dataFileTarget, filter); }

void PickFileToSave(const WChar* filter) { AskPlatformDialog(true, filter, g.saveFilePath); }

void AppendExtension(WChar* name, size_t capacity, const WChar* extension) {
  const size_t n = static_cast<size_t>(TextLength(name));
  const size_t e = static_cast<size_t>(TextLength(extension));
  if (n == 0 || e >= n) return;
  size_t point = 0;
  while (point < n && name[point] != u'.') ++point;
  // Only a name whose first point is its last unit is completed.
  if (point != n - 1) return;
  if (n + e + 1 > capacity) return;
  for (size_t i = 0; i < e; ++i) name[n + i] = extension[i];
  name[n + e] = 0;
}

void PrepareDataFileName(WChar* name, const WChar* extension) {
  AppendExtension(name, PATH_UNITS, extension);
  // Only a doubled backslash is made single: a name such as "aard.trk" keeps both its units.
  if (name[0] == u'\\' && name[1] == u'\\') {
    for (size_t i = 0; i + 1 < PATH_UNITS; ++i) {
      name[i] = name[i + 1];
      if (name[i] == 0) break;
    }
  }
  const int32_t n = TextLength(name);
  if (n > 0 && name[n - 1] == u'.') name[n - 1] = 0;
}

}  // namespace vm
