// Fuzz target of the BMP picture reader: the header decoding on the bytes, and the whole open
// and row read of the bytes as a picture file, at two zooms and scrolls.
//
// Built with clang and -DVELLOMAP_FUZZ=ON it is a libFuzzer target. Otherwise it is a plain
// program that replays the files named on its command line, each cut at the lengths around
// its headers and palette and with every byte of its first 54 replaced by each of the values
// that steer the decoding (0, 1, 0x80, 0xFF). Run under AddressSanitizer and
// UndefinedBehaviorSanitizer, any read or write outside a buffer or a leak stops it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "maps/bmp_header.h"
#include "maps/map_picture.h"
#include "platform/headless/headless_ui.h"
#include "core/state.h"
#include "tests/fuzz_replay.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "bmp_fuzz: %s\n", what);
    std::abort();
  }
}

struct Window {
  vm::HeadlessUi hui{240, 294};
  std::string path;
  Window() {
    vm::g.reservedBottom.store(26);
    vm::SetUi(&hui);
    char name[] = "/tmp/vellomap-bmp-fuzz-XXXXXX";
    const int fd = mkstemp(name);
    Check(fd >= 0, "no temporary file");
    close(fd);
    path = name;
  }
  ~Window() {
    vm::CloseMapPicture();
    vm::SetUi(nullptr);
    std::remove(path.c_str());
  }
};

Window& TheWindow() {
  static Window window;
  return window;
}

void OneInput(const uint8_t* data, size_t size) {
  vm::BmpLayout layout;
  if (vm::DecodeBmpLayout(data, size, size, layout) == vm::BmpRefusal::None) {
    Check(layout.paletteOffset + 4u * layout.colours <= layout.rowsOffset, "rows in the palette");
    Check(layout.rowsOffset + layout.imageSize <= size, "rows past the end");
    Check(layout.rowBytes <= layout.stride && layout.stride % 4 == 0, "a wrong stride");
    Check(layout.colours >= 1 && layout.colours <= 256, "a wrong palette size");
  }

  Window& w = TheWindow();
  {
    std::ofstream out(w.path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const std::u16string path = vm::Utf8ToWide(w.path);
  for (float scale : {1.0f, 0.25f}) {
    vm::g.mapView.scale.store(scale);
    const int opened = vm::OpenMapPicture(path.c_str());
    Check(opened == 1 || !vm::MapPictureOpen(), "a refused picture left open");
    Check(opened == 1 || vm::MapPictureMemoryBytes() == 0, "a refused picture left memory");
    if (opened != 1) continue;
    for (int32_t scroll : {0, 37, 1 << 30}) {
      vm::g.mapView.scrollX.store(scroll);
      vm::g.mapView.scrollY.store(scroll);
      vm::ClampScroll();
      Check(vm::ReadVisibleRows() == 1, "no rows read from an open picture");
    }
    vm::CloseMapPicture();
  }
  w.hui.ClearMessageBoxes();
}

}  // namespace

#ifdef VELLOMAP_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  OneInput(data, size);
  return 0;
}
#else
int main(int argc, char** argv) {
  std::vector<std::vector<uint8_t> > inputs;
  if (!vm::test::ReadReplayInputs(argc, argv, "bmp_fuzz", inputs)) return 1;
  size_t runs = 0;
  for (const std::vector<uint8_t>& input : inputs) {
    OneInput(input.data(), input.size());
    // Cut inside the headers and the palette, and short of the end.
    for (size_t cut = 0; cut < input.size() && cut < 1200; cut += (cut < 60 ? 1 : 97), ++runs)
      OneInput(input.data(), cut);
    for (size_t back = 1; back < 4 && back <= input.size(); ++back, ++runs)
      OneInput(input.data(), input.size() - back);
    // Every byte of the file header and the classic info header.
    runs += vm::test::ReplayChangedBytes(input, 54, {0, 1, 0x80, 0xFF}, OneInput);
  }
  std::printf("bmp_fuzz: %zu inputs, %zu runs\n", inputs.size(), runs);
  return 0;
}
#endif
