// What the fuzz targets of the record files share: a scratch file store that the input is
// written into before the program's own reader opens it, a headless window with the program's
// dialogs and menus, a small calibrated map to place the loaded data on, the check that stops
// a run, and the replay of saved inputs (each whole, cut, and with bytes changed) used when a
// target is built without libFuzzer.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "navdata/map_placing.h"
#include "core/bytes.h"
#include "core/records.h"
#include "core/state.h"
#include "geo/calibration.h"
#include "maps/map_picture.h"
#include "platform/files.h"
#include "platform/headless/headless_ui.h"
#include "platform/ui.h"
#include "resources/ids.h"
#include "resources/templates.h"
#include "tests/fuzz_replay.h"

namespace vm::fuzz {

// The program name used in every message; each target sets it before its first run.
inline const char* programName = "fuzz";

inline void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "%s: %s\n", programName, what);
    std::abort();
  }
}

// The stored bytes of a text field of `units` 16-bit units as a reader leaves them: the last
// unit 0, and where the text runs up to it without a terminator and its last two units are the
// halves of a surrogate pair, the first half 0 as well (a character is never halved).
inline void EndFieldAsRead(uint8_t* field, size_t units) {
  bool terminated = false;
  for (size_t i = 0; i + 1 < units; ++i) terminated = terminated || GetLeU16(field + 2 * i) == 0;
  if (!terminated && units >= 2) {
    const uint16_t high = GetLeU16(field + 2 * (units - 2));
    const uint16_t low = GetLeU16(field + 2 * (units - 1));
    if (high >= 0xD800 && high <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF)
      PutLeU16(field + 2 * (units - 2), 0);
  }
  PutLeU16(field + 2 * (units - 1), 0);
}

// A file store of its own for the whole run, in a fresh temporary directory: never the user's
// store, and never one shared with another fuzzer running beside it.
class ScratchStore {
 public:
  ScratchStore() {
    // In memory when the machine has a tmpfs there: the settings, the catalogue and the
    // waypoints are written with fsync, which on a disk would take most of each run.
    std::error_code error;
    std::filesystem::path base = "/dev/shm";
    if (access(base.c_str(), W_OK) != 0) base = std::filesystem::temp_directory_path(error);
    std::string pattern = (base / "vellomap-fuzz-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    Check(mkdtemp(name.data()) != nullptr, "no temporary store");
    root_ = name.data();
    setenv("VELLOMAP_STORE", root_.c_str(), 1);
    ResetStoreRoot();
  }
  ~ScratchStore() {
    std::error_code error;
    std::filesystem::remove_all(root_, error);
  }
  ScratchStore(const ScratchStore&) = delete;
  ScratchStore& operator=(const ScratchStore&) = delete;

  // Replaces the store's root file `name` with the bytes.
  void Put(const std::string& name, const uint8_t* data, size_t size) const {
    std::ofstream out(root_ + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    Check(out.good(), "cannot write the input into the store");
  }
  std::vector<uint8_t> Get(const std::string& name) const {
    std::ifstream in(root_ + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& name) const {
    std::error_code error;
    return std::filesystem::exists(root_ + "/" + name, error);
  }
  void Remove(const std::string& name) const {
    std::error_code error;
    std::filesystem::remove(root_ + "/" + name, error);
  }

 private:
  std::string root_;
};

inline ScratchStore& Store() {
  static ScratchStore store;
  return store;
}

// A small window: every input draws the map, and drawing a full-size map area pixel by pixel
// would take most of each run. Its map area is 80 x 64 pixels above the 26 of the menu bar.
inline constexpr int32_t WINDOW_WIDTH = 80;
inline constexpr int32_t WINDOW_HEIGHT = 90;
inline constexpr int32_t MENU_BAR = 26;

// Fresh shared state and a fresh headless window for one input, the calling thread its
// user-interface thread. The window is made anew for every input, so that what it records
// (boxes, dialogs, draw calls) does not pile up over millions of runs.
class Window {
 public:
  Window() : hui_(std::make_unique<HeadlessUi>(WINDOW_WIDTH, WINDOW_HEIGHT)) {
    Store();
    ResetSharedState();
    g.reservedBottom.store(MENU_BAR);
    g.statusBoxWidth.store(80);
    g.statusBoxHeight.store(15);
    hui_->SetTemplateSource(&FindDialogTemplate,
                            [](int id) -> const std::vector<MenuButtonTemplate>* {
                              const std::vector<MenuButtonTemplate>& bar = MenuBarTemplate(id);
                              return bar.empty() ? nullptr : &bar;
                            });
    PlaceNavigationDataOnEveryMap();
    SetUi(hui_.get());
  }
  ~Window() {
    CloseMapPicture();
    SetUi(nullptr);
    ResetSharedState();
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  HeadlessUi& hui() { return *hui_; }

  // Types `path` into the "Load File" dialog the next open picker shows, and presses OK.
  void TypeInPicker(const std::u16string& path) {
    hui_->QueueDialogScript(DIALOG_LOAD_FILE, [path](HeadlessUi& h, DialogHandle dialog) {
      h.TypeText(dialog, IDC_LOAD_PATH, path);
      h.PressButton(dialog, IDC_LOAD_OK);
    });
  }

 private:
  std::unique_ptr<HeadlessUi> hui_;
};

// A 64 x 48 picture with a 256-colour palette, as a BMP file.
inline std::vector<uint8_t> SmallBmp() {
  constexpr int32_t W = 64, H = 48;
  constexpr size_t ROWS_AT = 14 + 40 + 4 * 256;
  std::vector<uint8_t> b(ROWS_AT + static_cast<size_t>(W) * H, 0);
  b[0] = 'B';
  b[1] = 'M';
  PutLeU32(&b[2], static_cast<uint32_t>(b.size()));
  PutLeU32(&b[10], static_cast<uint32_t>(ROWS_AT));
  PutLeU32(&b[14], 40);
  PutLeS32(&b[18], W);
  PutLeS32(&b[22], H);
  PutLeU16(&b[26], 1);
  PutLeU16(&b[28], 8);
  PutLeU32(&b[46], 256);
  for (int i = 0; i < 256; ++i) {
    b[54 + 4 * i] = static_cast<uint8_t>(255 - i);
    b[55 + 4 * i] = static_cast<uint8_t>(i * 37);
    b[56 + 4 * i] = static_cast<uint8_t>(i);
  }
  for (size_t k = ROWS_AT; k < b.size(); ++k) b[k] = static_cast<uint8_t>(k * 7);
  return b;
}

// The store file of the small picture.
inline constexpr const char* MAP_PICTURE = "fuzz.bmp";
inline constexpr const WChar* MAP_PICTURE_PATH = u"\\fuzz.bmp";

// A north-up calibration of the small picture: about 0.001 degree per pixel east of 14 E and
// south of 50 N.
inline MapCalibration NorthUp() {
  MapCalibration c;
  const int32_t x[3] = {5, 60, 30}, y[3] = {5, 6, 44};
  for (int k = 0; k < 3; ++k) {
    c.pixelX[k] = x[k];
    c.pixelY[k] = y[k];
    c.longitude[k] = 14.0f + 0.001f * static_cast<float>(x[k]);
    c.latitude[k] = 50.0f - 0.00064f * static_cast<float>(y[k]);
  }
  return c;
}

// Opens the small picture as a calibrated map at 100 %, so that what is loaded is placed on
// it, drawn and scrolled to.
inline void ShowSmallMap() {
  static bool written = false;
  if (!written) {
    const std::vector<uint8_t> bmp = SmallBmp();
    Store().Put(MAP_PICTURE, bmp.data(), bmp.size());
    written = true;
  }
  g.mapView.scale.store(1.0f);
  Check(OpenMapPicture(MAP_PICTURE_PATH) == 1, "the small map does not open");
  g.mapDefinition.calibration = NorthUp();
  WideCopy(g.mapDefinition.bitmapPath, PATH_UNITS, MAP_PICTURE_PATH);
  WideCopy(g.currentBitmapPath, PATH_UNITS, MAP_PICTURE_PATH);
  g.mapCalibrated.store(1);
  ReadVisibleRows();
  g.mapLoaded.store(1);
}

// True when the pixel is where the small map's calibration places the position.
inline bool PlacedOnMap(int32_t x, int32_t y, float latitude, float longitude) {
  int32_t wantX = 0, wantY = 0;
  PositionToPixel(g.mapDefinition.calibration, longitude, latitude, wantX, wantY);
  return x == wantX && y == wantY;
}

// True when the view lies inside the picture (at its corner when the view is the larger).
inline bool ScrollInsidePicture() {
  const PixelSize picture = OpenPictureSize(), view = ViewBitmapSize();
  auto inside = [](int32_t scroll, int32_t v, int32_t p) {
    return scroll >= 0 && (v > p ? scroll == 0 : scroll <= p - v);
  };
  return inside(g.mapView.scrollX.load(), view.width, picture.width) &&
         inside(g.mapView.scrollY.load(), view.height, picture.height);
}

// True when `text` has a 0 unit within its `units`.
inline bool Terminated(const WChar* text, size_t units) {
  for (size_t i = 0; i < units; ++i)
    if (text[i] == 0) return true;
  return false;
}

// The replay of a target built without libFuzzer: the program's own inputs and the files
// named on the command line, each whole, cut at every length below `cutsUpTo` (and at every
// 97th beyond), one to three bytes short, and with each byte below `changeUpTo` set in turn
// to each of `steering`. Returns the process's exit status.
inline int ReplayMain(int argc, char** argv, const char* program,
                      std::vector<test::FuzzInput> inputs, size_t cutsUpTo, size_t changeUpTo,
                      std::initializer_list<uint8_t> steering,
                      const std::function<void(const uint8_t*, size_t)>& one) {
  programName = program;
  if (!test::ReadReplayInputs(argc, argv, program, inputs)) return 1;
  size_t runs = 0;
  for (const test::FuzzInput& input : inputs) {
    one(input.data(), input.size());
    ++runs;
    for (size_t cut = 0; cut < input.size(); cut += (cut < cutsUpTo ? 1 : 97), ++runs)
      one(input.data(), cut);
    for (size_t back = 1; back < 4 && back <= input.size(); ++back, ++runs)
      one(input.data(), input.size() - back);
    runs += test::ReplayChangedBytes(input, changeUpTo, steering, one);
  }
  std::printf("%s: %zu inputs, %zu runs\n", program, inputs.size(), runs);
  return 0;
}

}  // namespace vm::fuzz

// The entry points of a target whose input function is OneInput(data, size): libFuzzer's when
// built for it, otherwise the replay's main, which returns the expression given after the
// name (a ReplayMain call over argc and argv).
#ifdef VELLOMAP_LIBFUZZER
#define VELLOMAP_FUZZ_ENTRY_POINTS(name, ...)                                 \
  extern "C" int LLVMFuzzerInitialize(int*, char***) {                       \
    vm::fuzz::programName = name;                                             \
    return 0;                                                                 \
  }                                                                           \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {   \
    OneInput(data, size);                                                     \
    return 0;                                                                 \
  }
#else
#define VELLOMAP_FUZZ_ENTRY_POINTS(name, ...) \
  int main(int argc, char** argv) { return __VA_ARGS__; }
#endif
