// The map picture on the headless framebuffer: 16- and 256-colour pictures at every zoom and
// scroll, the bands beside and below small pictures, pictures of today's writers (longer
// headers, data after the rows, top-down), and every kind of bad picture refused with a
// message and nothing left open.
#include "maps/map_picture.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/cooperation.h"
#include "maps/map_render.h"
#include "tests/maps/map_test_support.h"

namespace vm::test {
namespace {

class MapPictureTest : public MapWindowTest {
 protected:
  // Opens the picture at `scale`, scrolls, reads and renders; the scroll is then the
  // clamped one.
  void Show(const std::u16string& path, float scale, int32_t scrollX, int32_t scrollY) {
    g.mapView.scale.store(scale);
    ASSERT_EQ(OpenMapPicture(path.c_str()), 1);
    g.mapView.scrollX.store(scrollX);
    g.mapView.scrollY.store(scrollY);
    ClampScroll();
    ASSERT_EQ(ReadVisibleRows(), 1);
    g.mapLoaded.store(1);
    RenderMapView();
  }
};

struct ZoomCase {
  int bitCount;
  int32_t width, height;
  float scale;
  int32_t scrollX, scrollY;  // asked for; clamped before the read
  int colours = 0;           // 0: the full palette
};

const ZoomCase kZoomCases[] = {
    // 1000 x 800 at 256 colours: at 100% with scroll (100, 50) the rows read start 482 rows
    // and 100 bytes into the pixel data; at 25% the 960 x 1072 view is narrower than the
    // picture but higher, so a band shows below it.
    {8, 1000, 800, 4.0f, 100, 50},
    {8, 1000, 800, 2.0f, 100, 50},
    {8, 1000, 800, 1.0f, 100, 50},
    {8, 1000, 800, 0.5f, 100, 50},
    {8, 1000, 800, 0.25f, 100, 50},
    // 1001 wide at 16 colours (rows of 504 bytes), odd scrolls: the view starts at the even
    // pixel below scrollX.
    {4, 1001, 700, 4.0f, 101, 37},
    {4, 1001, 700, 2.0f, 101, 37},
    {4, 1001, 700, 1.0f, 101, 37},
    {4, 1001, 700, 0.5f, 333, 37},
    {4, 1001, 700, 0.25f, 999, 699},
    // Smaller than the view: bands to the right and below, the scroll held at 0.
    {8, 100, 80, 1.0f, 13, 7},
    {8, 100, 80, 0.5f, 13, 7},
    {8, 100, 80, 0.25f, 13, 7},  // the 64 x 67 view fits inside: it scrolls
    {4, 91, 50, 1.0f, 5, 5},
    {4, 91, 50, 2.0f, 5, 5},
    {4, 91, 50, 0.25f, 5, 5},
    {8, 100, 80, 1.0f, 0, 0, 252},  // no entry 255: the band shows entry 251
    {4, 91, 50, 1.0f, 0, 0, 12},    // no entry 15: the band shows entry 11
    // Scrolls far outside the picture are held at its edges.
    {8, 700, 600, 1.0f, -30, -30},
    {8, 700, 600, 1.0f, 5000, 5000},
    {4, 700, 600, 0.5f, 5000, -1},
    // Exactly the view's width: no band.
    {8, 240, 268, 1.0f, 3, 3},
    {4, 240, 400, 1.0f, 0, 100},
};

class ZoomTable : public MapPictureTest, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(ZoomTable, FramebufferHoldsThePicture) {
  const ZoomCase& c = GetParam();
  const TestPicture picture = MakePicture(c.width, c.height, c.bitCount, c.colours);
  const std::u16string path = Put("picture.bmp", EncodeBmp(picture));
  Show(path, c.scale, c.scrollX, c.scrollY);

  const PixelSize view = ViewFor(c.scale);
  ASSERT_EQ(ViewBitmapSize(), view);
  ASSERT_EQ(OpenPictureSize(), (PixelSize{c.width, c.height}));
  const int32_t sx = g.mapView.scrollX.load(), sy = g.mapView.scrollY.load();
  EXPECT_EQ(sx, Clamped(c.scrollX, view.width, c.width));
  EXPECT_EQ(sy, Clamped(c.scrollY, view.height, c.height));
  EXPECT_EQ(CompareMapArea([&](int32_t x, int32_t y) {
              return ExpectedPixel(picture, c.scale, sx, sy, x, y);
            }),
            "");
}

INSTANTIATE_TEST_SUITE_P(Pictures, ZoomTable, ::testing::ValuesIn(kZoomCases));

TEST_F(MapPictureTest, ScrollOf100And50ShowsPicturePixel100And50AtTheCorner) {
  const TestPicture picture = MakePicture(1000, 800, 8);
  Show(Put("p.bmp", EncodeBmp(picture)), 1.0f, 100, 50);
  EXPECT_EQ(hui.Pixel(0, 0), PaletteColour(picture.At(100, 50)));
  EXPECT_EQ(hui.Pixel(239, 267), PaletteColour(picture.At(339, 317)));
  EXPECT_EQ(hui.Pixel(0, 268), UNTOUCHED) << "the menu bar's rows are no part of the map";
}

TEST_F(MapPictureTest, OddScrollOnA16ColourPictureStartsAtTheEvenPixelBelow) {
  const TestPicture picture = MakePicture(1001, 300, 4);
  Show(Put("p.bmp", EncodeBmp(picture)), 1.0f, 101, 0);
  EXPECT_EQ(g.mapView.scrollX.load(), 101);
  EXPECT_EQ(hui.Pixel(0, 0), PaletteColour(picture.At(100, 0)));
  EXPECT_EQ(hui.Pixel(1, 0), PaletteColour(picture.At(101, 0)));
}

TEST_F(MapPictureTest, At400PercentThe64PixelViewIsStretchedOver240) {
  const TestPicture picture = MakePicture(500, 500, 8);
  Show(Put("p.bmp", EncodeBmp(picture)), 0.25f, 0, 0);
  EXPECT_EQ(ViewBitmapSize(), (PixelSize{64, 67}));
  std::vector<DrawCall> stretches;
  for (const DrawCall& call : hui.DrawCalls())
    if (call.kind == DrawCall::Kind::StretchBitmap) stretches.push_back(call);
  ASSERT_EQ(stretches.size(), 1u);
  EXPECT_EQ(stretches[0].source, (Rect{0, 0, 64, 67}));
  EXPECT_EQ(stretches[0].rect, (Rect{0, 0, 240, 268}));
  EXPECT_EQ(stretches[0].bitsPerPixel, 8);
  // Factor 3.75: window columns 12 to 14 show picture column 3, 15 starts column 4.
  EXPECT_EQ(hui.Pixel(14, 0), PaletteColour(picture.At(3, 0)));
  EXPECT_EQ(hui.Pixel(15, 0), PaletteColour(picture.At(4, 0)));
}

TEST_F(MapPictureTest, BandsBesideAndBelowASmallPicture) {
  const TestPicture picture = MakePicture(101, 60, 4);
  Show(Put("p.bmp", EncodeBmp(picture)), 1.0f, 0, 0);
  const Colour band = PaletteColour(15);
  EXPECT_EQ(hui.Pixel(100, 59), PaletteColour(picture.At(100, 59)));
  EXPECT_EQ(hui.Pixel(101, 0), band) << "the band starts right after the last pixel";
  EXPECT_EQ(hui.Pixel(102, 0), band) << "row padding is no picture";
  EXPECT_EQ(hui.Pixel(239, 30), band);
  EXPECT_EQ(hui.Pixel(0, 60), band);
  EXPECT_EQ(hui.Pixel(239, 267), band);
}

// Pictures as today's programs write them, and the forms of the classic header that the
// classic reading already got right.
struct WriterCase {
  const char* legend;
  int bitCount;
  BmpOptions options;
};

const WriterCase kWriterCases[] = {
    {"classic", 8, {}},
    {"classic 16 colours", 4, {}},
    {"108-byte header", 8, {.headerSize = 108}},
    {"124-byte header", 8, {.headerSize = 124}},
    {"124-byte header, 16 colours", 4, {.headerSize = 124}},
    {"64-byte header (OS/2 2.x)", 8, {.headerSize = 64}},
    {"data after the rows", 8, {.bytesAfterRows = 37}},
    {"data after the rows, 16 colours", 4, {.bytesAfterRows = 2}},
    {"a gap before the rows", 8, {.gapBeforeRows = 100}},
    {"124-byte header and data after the rows", 4, {.headerSize = 124, .bytesAfterRows = 1000}},
    {"top-down", 8, {.topDown = true}},
    {"top-down, 16 colours, 108-byte header", 4, {.headerSize = 108, .topDown = true}},
    {"image size 0", 8, {.statedImageSize = 0}},
    {"wrong image size", 8, {.statedImageSize = 77}},
    {"colours used 0", 4, {.writeColoursUsed = false}},
};

class WriterTable : public MapPictureTest, public ::testing::WithParamInterface<WriterCase> {};

TEST_P(WriterTable, ShownRightWayUpInItsOwnColours) {
  const WriterCase& c = GetParam();
  const TestPicture picture = MakePicture(131, 70, c.bitCount, c.bitCount == 8 ? 200 : 13);
  Show(Put("w.bmp", EncodeBmp(picture, c.options)), 1.0f, 0, 0);
  TestPicture shown = picture;  // with colours used 0 the whole palette is in the file
  if (!c.options.writeColoursUsed) shown.colours = c.bitCount == 8 ? 256 : 16;
  EXPECT_EQ(
      CompareMapArea([&](int32_t x, int32_t y) { return ExpectedPixel(shown, 1.0f, 0, 0, x, y); }),
      "")
      << c.legend;
}

INSTANTIATE_TEST_SUITE_P(Writers, WriterTable, ::testing::ValuesIn(kWriterCases));

// Bad pictures: refused with a message titled "Load error", nothing open or allocated.
struct BadCase {
  const char* legend;
  std::function<std::vector<uint8_t>()> bytes;
  const char16_t* message;
};

std::vector<uint8_t> Good8() { return EncodeBmp(MakePicture(64, 40, 8)); }
std::vector<uint8_t> Patched(std::vector<uint8_t> b, size_t at, uint32_t value, int size = 4) {
  if (size == 2)
    PutLeU16(&b[at], static_cast<uint16_t>(value));
  else
    PutLeU32(&b[at], value);
  return b;
}
std::vector<uint8_t> Cut(std::vector<uint8_t> b, size_t size) {
  b.resize(size);
  return b;
}
// Another kind of file named .bmp: the start of a PNG.
std::vector<uint8_t> PngStart() {
  std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  b.resize(200, 0);
  return b;
}

const char16_t kDepth[] = u"Picture must be 256 or 16 colors";

const BadCase kBadCases[] = {
    {"1 bit", [] { return Patched(Good8(), 28, 1, 2); }, kDepth},
    {"24 bits", [] { return Patched(Good8(), 28, 24, 2); }, kDepth},
    {"32 bits", [] { return Patched(Good8(), 28, 32, 2); }, kDepth},
    {"OS/2 1.x header", [] { return Patched(Good8(), 14, 12); },
     u"Picture header not supported (OS/2 bitmap)"},
    {"RLE8", [] { return Patched(Good8(), 30, 1); }, u"Picture must not be compressed"},
    {"RLE4", [] { return Patched(EncodeBmp(MakePicture(64, 40, 4)), 30, 2); },
     u"Picture must not be compressed"},
    {"width 0", [] { return Patched(Good8(), 18, 0); }, u"Picture width or height not valid"},
    {"negative width", [] { return Patched(Good8(), 18, static_cast<uint32_t>(-64)); },
     u"Picture width or height not valid"},
    {"height 0", [] { return Patched(Good8(), 22, 0); }, u"Picture width or height not valid"},
    {"height INT_MIN", [] { return Patched(Good8(), 22, 0x80000000u); },
     u"Picture width or height not valid"},
    {"image size overflows", [] { return Patched(Patched(Good8(), 18, 70000), 22, 70000); },
     u"Picture width or height not valid"},
    {"absurd height", [] { return Patched(Good8(), 22, 0x7FFFFFFF); },
     u"Picture width or height not valid"},
    {"a million rows in a small file", [] { return Patched(Good8(), 22, 1000000); },
     u"Picture file is too short"},
    {"file ends inside the rows", [] { return Cut(Good8(), Good8().size() - 1); },
     u"Picture file is too short"},
    {"file ends inside the palette", [] { return Cut(Good8(), 54 + 500); },
     u"Picture file is too short"},
    {"file ends inside the header", [] { return Cut(Good8(), 30); }, u"Picture file is too short"},
    {"empty file", [] { return std::vector<uint8_t>{}; }, u"Picture file is too short"},
    {"300 colours", [] { return Patched(Good8(), 46, 300); },
     u"Picture has more colors than its depth allows"},
    {"17 colours in 16", [] { return Patched(EncodeBmp(MakePicture(64, 40, 4)), 46, 17); },
     u"Picture has more colors than its depth allows"},
    {"a PNG named .bmp", [] { return PngStart(); }, u"Not a BMP picture"},
    {"a text file", [] { return std::vector<uint8_t>(100, 'x'); }, u"Not a BMP picture"},
};

class BadTable : public MapPictureTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadTable, RefusedWithAMessageAndNothingLeftOpen) {
  const BadCase& c = GetParam();
  const std::u16string path = Put("bad.bmp", c.bytes());
  EXPECT_EQ(OpenMapPicture(path.c_str()), 0) << c.legend;
  const std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u) << c.legend;
  EXPECT_EQ(boxes[0].text, c.message) << c.legend;
  EXPECT_EQ(boxes[0].caption, u"Load error");
  EXPECT_EQ(boxes[0].flags & 0x0F, MB_OK);
  EXPECT_FALSE(MapPictureOpen());
  EXPECT_EQ(MapPictureMemoryBytes(), 0u);
  EXPECT_EQ(ReadVisibleRows(), 0);
  RenderMapView();
  EXPECT_TRUE(hui.DrawCalls().empty());
  EXPECT_FALSE(hui.WaitCursorOn());
  // The file is closed: it can be replaced at once.
  EXPECT_TRUE(std::filesystem::remove(store.Path("bad.bmp")));
}

INSTANTIATE_TEST_SUITE_P(Pictures, BadTable, ::testing::ValuesIn(kBadCases));

TEST_F(MapPictureTest, AMissingFileIsRefusedSilently) {
  EXPECT_EQ(OpenMapPicture(u"\\nothing.bmp"), 0);
  EXPECT_EQ(OpenMapPicture(u""), 0);
  EXPECT_TRUE(hui.MessageBoxes().empty());
  EXPECT_FALSE(MapPictureOpen());
}

TEST_F(MapPictureTest, OpenShowsTheWaitCursorAndReadsNoPixels) {
  const std::u16string path = Put("p.bmp", Good8());
  ASSERT_EQ(OpenMapPicture(path.c_str()), 1);
  const std::vector<bool> log = hui.WaitCursorLog();
  ASSERT_GE(log.size(), 2u);
  EXPECT_TRUE(log.front());
  EXPECT_FALSE(log.back());
  EXPECT_EQ(g.mapLoaded.load(), 0) << "opening does not show the map";
  EXPECT_TRUE(hui.DrawCalls().empty());
}

TEST_F(MapPictureTest, CloseReleasesEverything) {
  const std::u16string path = Put("p.bmp", Good8());
  Show(path, 1.0f, 0, 0);
  EXPECT_GT(MapPictureMemoryBytes(), 0u);
  CloseMapPicture();
  EXPECT_EQ(g.mapLoaded.load(), 0);
  EXPECT_FALSE(MapPictureOpen());
  EXPECT_EQ(MapPictureMemoryBytes(), 0u);
  EXPECT_EQ(OpenPictureSize(), PixelSize{});
  EXPECT_EQ(ViewBitmapSize(), PixelSize{});
  g.mapView.scrollX.store(-5);
  ClampScroll();
  EXPECT_EQ(g.mapView.scrollX.load(), -5) << "no picture: the clamp does nothing";
  EXPECT_EQ(ReadVisibleRows(), 0);
}

TEST_F(MapPictureTest, RowReadAndRenderSkipWhileTheViewLockIsHeld) {
  const TestPicture picture = MakePicture(300, 300, 8);
  const std::u16string path = Put("p.bmp", EncodeBmp(picture));
  ASSERT_EQ(OpenMapPicture(path.c_str()), 1);
  g.viewBusy.store(1);
  EXPECT_EQ(ReadVisibleRows(), 0);
  RenderMapView();
  EXPECT_TRUE(hui.DrawCalls().empty());
  EXPECT_EQ(g.viewBusy.load(), 1) << "a held lock stays with its owner";
  g.viewBusy.store(0);
  EXPECT_EQ(ReadVisibleRows(), 1);
  EXPECT_EQ(g.viewBusy.load(), 0);
}

// The view taken by one thread: another finds it held; its own thread joins the hold, and the
// view is free again once the hold ends.
TEST_F(MapPictureTest, TryTakeViewTakesAFreeViewOnce) {
  {
    const ViewHold hold = TryTakeView(ViewOwner::UserCommand);
    EXPECT_TRUE(hold);
    EXPECT_EQ(g.viewBusy.load(), 1);
    bool tookToo = true;
    std::thread([&] { tookToo = static_cast<bool>(TryTakeView(ViewOwner::Worker)); }).join();
    EXPECT_FALSE(tookToo);
    EXPECT_TRUE(TryTakeView(ViewOwner::UserCommand)) << "its own thread joins the hold";
    EXPECT_EQ(g.viewBusy.load(), 1);
  }
  EXPECT_EQ(g.viewBusy.load(), 0);
}

// A 20000 x 20000 picture (a sparse file: headers and palette, then a hole) holds no more
// memory than a small one at every zoom.
TEST_F(MapPictureTest, MemoryIsBoundedByTheWindowNotThePicture) {
  const TestPicture small = MakePicture(300, 300, 8);
  const std::u16string smallPath = Put("small.bmp", EncodeBmp(small));
  std::vector<uint8_t> head = EncodeBmp(MakePicture(8, 1, 8));
  head.resize(54 + 1024);
  PutLeS32(&head[18], 20000);
  PutLeS32(&head[22], 20000);
  {
    std::ofstream out(store.Path("big.bmp"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(head.data()),
              static_cast<std::streamsize>(head.size()));
  }
  std::filesystem::resize_file(store.Path("big.bmp"), head.size() + 20000ull * 20000ull);

  for (float scale : {4.0f, 2.0f, 1.0f, 0.5f, 0.25f}) {
    g.mapView.scale.store(scale);
    ASSERT_EQ(OpenMapPicture(smallPath.c_str()), 1);
    const size_t smallBytes = MapPictureMemoryBytes();
    ASSERT_EQ(OpenMapPicture(u"\\big.bmp"), 1) << scale;
    EXPECT_EQ(MapPictureMemoryBytes(), smallBytes) << scale;
    const PixelSize view = ViewFor(scale);
    // The view's rows are held with a margin of half a row on each side.
    EXPECT_LE(smallBytes, 2 * static_cast<size_t>(view.width) * view.height + 2 * 1164) << scale;
    g.mapView.scrollX.store(12345);
    g.mapView.scrollY.store(19000);
    ClampScroll();
    EXPECT_EQ(ReadVisibleRows(), 1);
    EXPECT_EQ(MapPictureMemoryBytes(), smallBytes);
    CloseMapPicture();
  }
}

// A short palette: the pixels whose index lies beyond it, and the band beside and below a
// picture smaller than the view, show the palette's last colour; the picture opens without a
// message.
struct ShortPaletteCase {
  int bitCount;
  int colours;
  uint8_t beyond[3];  // indices written beyond the palette
};
const ShortPaletteCase kShortPaletteCases[] = {
    {8, 100, {100, 150, 255}},
    {8, 1, {1, 2, 255}},
    {4, 12, {12, 13, 15}},
};

class ShortPalette : public MapPictureTest,
                     public ::testing::WithParamInterface<ShortPaletteCase> {};

TEST_P(ShortPalette, IndicesBeyondItShowItsLastColour) {
  const ShortPaletteCase& c = GetParam();
  TestPicture picture = MakePicture(33, 20, c.bitCount, c.colours);
  picture.index[0] = c.beyond[0];                         // top left
  picture.index[5 * 33 + 7] = c.beyond[1];                // inside
  picture.index[picture.index.size() - 1] = c.beyond[2];  // bottom right
  Show(Put("short.bmp", EncodeBmp(picture)), 1.0f, 0, 0);
  EXPECT_TRUE(hui.MessageBoxes().empty());
  const Colour last = PaletteColour(c.colours - 1);
  EXPECT_EQ(hui.Pixel(0, 0), last);
  EXPECT_EQ(hui.Pixel(7, 5), last);
  EXPECT_EQ(hui.Pixel(32, 19), last);
  EXPECT_EQ(hui.Pixel(33, 0), last) << "the band to the right";
  EXPECT_EQ(hui.Pixel(0, 20), last) << "the band below";
  EXPECT_EQ(CompareMapArea(
                [&](int32_t x, int32_t y) { return ExpectedPixel(picture, 1.0f, 0, 0, x, y); }),
            "");
}

INSTANTIATE_TEST_SUITE_P(Pictures, ShortPalette, ::testing::ValuesIn(kShortPaletteCases));

// Bytes this process has taken from files so far: read with read calls (the kernel's count)
// and pixel rows copied from memory maps.
int64_t BytesReadByProcess() {
  std::ifstream io("/proc/self/io");
  std::string line;
  while (std::getline(io, line)) {
    if (line.rfind("rchar:", 0) == 0)
      return std::stoll(line.substr(6)) + static_cast<int64_t>(MapPictureBytesTaken().copied);
  }
  return -1;
}

// A 20000 x 20000 picture of 256 colours with a palette of 16: 400 MB of rows in a sparse
// file. Opening reads the headers and the palette only; the row read reads the view's rows.
TEST_F(MapPictureTest, OpeningAHugePictureWithAShortPaletteReadsNoRows) {
  std::vector<uint8_t> bytes = EncodeBmp(MakePicture(8, 1, 8, 16));
  const uint32_t rowsAt = GetLeU32(&bytes[10]);
  bytes.resize(rowsAt);
  PutLeS32(&bytes[18], 20000);
  // Top-down, so that the view's rows are copied (a bottom-up one is shown from the map).
  PutLeS32(&bytes[22], -20000);
  const std::u16string path = Put("huge.bmp", bytes);
  std::filesystem::resize_file(store.Path("huge.bmp"), rowsAt + 20000ull * 20000ull);  // a hole

  const int64_t before = BytesReadByProcess();
  ASSERT_GE(before, 0) << "/proc/self/io is needed to count the bytes read";
  g.mapView.scale.store(1.0f);
  ASSERT_EQ(OpenMapPicture(path.c_str()), 1);
  const int64_t afterOpen = BytesReadByProcess();
  EXPECT_TRUE(hui.MessageBoxes().empty());
  EXPECT_EQ(OpenPictureSize(), (PixelSize{20000, 20000}));
  EXPECT_LT(afterOpen - before, 16 * 1024) << "the open read pixel rows";

  ASSERT_EQ(ReadVisibleRows(), 1);
  const int64_t afterRows = BytesReadByProcess();
  EXPECT_GE(afterRows - afterOpen, 240 * 268);
  EXPECT_LT(afterRows - afterOpen, 240 * 268 + 16 * 1024) << "only the view's rows";
  // The hole reads as index 0.
  g.mapLoaded.store(1);
  RenderMapView();
  EXPECT_EQ(hui.Pixel(100, 100), PaletteColour(0));
}

}  // namespace
}  // namespace vm::test

namespace vm {
namespace {

TEST(ViewBitmapSize, WidthRoundsUpToEightAndImpossibleScalesGiveNoBitmap) {
  struct Case {
    float scale;
    PixelSize expected;
  } cases[] = {
      {1.0f, {240, 268}},
      {0.25f, {64, 67}},  // 60 rounded up to 64
      {4.0f, {960, 1072}},
      {0.0f, {}},
      {-1.0f, {}},
      {std::numeric_limits<float>::quiet_NaN(), {}},
      {std::numeric_limits<float>::infinity(), {}},
      {1e30f, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ViewBitmapSizeFor(240, 268, c.scale), c.expected) << "scale " << c.scale;
}

}  // namespace
}  // namespace vm
