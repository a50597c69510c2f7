// The view bitmap kept between row reads: a walk of scrolls (small and large, every
// direction, across the picture's edges, odd x on 16 colours) gives after every step the
// bitmap a read of the whole view gives, byte for byte; an unmoved view reads nothing from the
// file, a scroll reads only the strip it exposes (and, moving sideways, the margin held beside
// the view, after which a small sideways move reads no columns at all); a picture file
// written while shown is read afresh; the bitmap's generation moves exactly when its bits do.
//
// The files are dated an hour back: the reader does not trust a file written in the last few
// seconds to stay as it is and reads it whole, which is not what these tests look at (except
// the one that is about it).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "maps/map_picture.h"
#include "maps/map_render.h"
#include "tests/maps/map_test_support.h"

namespace vm::test {
namespace {

// Seconds since 1970, an hour ago: a time no write of this test gives the file.
int64_t AnHourAgo() {
  return static_cast<int64_t>(std::time(nullptr)) - 3600;
}

// Sets the file's modification time to `seconds` (since 1970) plus `nanoseconds`.
void SetModified(const std::string& hostPath, int64_t seconds, long nanoseconds = 0) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = nanoseconds;
  ASSERT_EQ(::utimensat(AT_FDCWD, hostPath.c_str(), times, 0), 0) << hostPath;
}

struct ViewCopy {
  std::vector<uint8_t> bytes;
  uint64_t generation = 0;
};

ViewCopy CopyView() {
  ViewCopy copy;
  EXPECT_TRUE(WithViewBitmap([&](const BitmapView& v) {
    // The view's rows may lie further apart than their length: copied row by row.
    const size_t rowBytes =
        static_cast<size_t>(v.width) * static_cast<size_t>(v.bitsPerPixel) / 8;
    EXPECT_GE(v.stride, rowBytes);
    for (int32_t r = 0; r < v.height; ++r) {
      const uint8_t* row = v.bits + static_cast<size_t>(r) * v.stride;
      copy.bytes.insert(copy.bytes.end(), row, row + rowBytes);
    }
    copy.generation = v.generation;
  }));
  return copy;
}

// The view bitmap of `p` at `scale` and scroll, worked out from the picture: rows bottom
// first; a view narrower than the picture starts at the byte holding scrollX (a 16-colour
// picture at the even pixel at or left of it), one lower than the picture at row scrollY;
// the band byte 0xFF (two pixels of 15) wherever the picture is not.
std::vector<uint8_t> ExpectedView(const TestPicture& p, float scale, int32_t scrollX,
                                  int32_t scrollY) {
  const PixelSize v = ViewFor(scale);
  const int ppb = p.bitCount == 8 ? 1 : 2;
  const size_t viewRow = static_cast<size_t>(v.width / ppb);
  const int64_t top = v.height < p.height ? scrollY : 0;
  const int64_t skip = v.width < p.width ? std::max(scrollX, 0) / ppb : 0;
  auto index = [&](int64_t x, int64_t y) -> int {
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return p.bitCount == 8 ? 255 : 15;
    return p.At(static_cast<int32_t>(x), static_cast<int32_t>(y));
  };
  std::vector<uint8_t> out(viewRow * static_cast<size_t>(v.height));
  for (int32_t i = 0; i < v.height; ++i) {
    const int64_t y = top + v.height - 1 - i;
    for (size_t j = 0; j < viewRow; ++j) {
      const int64_t b = skip + static_cast<int64_t>(j);
      out[static_cast<size_t>(i) * viewRow + j] =
          ppb == 1 ? static_cast<uint8_t>(index(b, y))
                   : static_cast<uint8_t>(index(2 * b, y) << 4 | index(2 * b + 1, y));
    }
  }
  return out;
}

// The first byte where two views differ, as a message; empty when they agree.
std::string FirstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want,
                            size_t viewRow) {
  if (got.size() != want.size())
    return "size " + std::to_string(got.size()) + ", expected " + std::to_string(want.size());
  for (size_t k = 0; k < got.size(); ++k)
    if (got[k] != want[k])
      return "view row " + std::to_string(k / viewRow) + " (from the bottom), byte " +
             std::to_string(k % viewRow) + ": " + std::to_string(got[k]) + ", expected " +
             std::to_string(want[k]);
  return {};
}

// Bytes this process has read from files so far (the kernel's count of read calls). The
// count is read with a read call of its own, which the next count includes.
int64_t BytesReadByProcess() {
  std::ifstream io("/proc/self/io");
  std::string line;
  while (std::getline(io, line)) {
    if (line.rfind("rchar:", 0) == 0) return std::stoll(line.substr(6));
  }
  return -1;
}

// Bytes `action` took from files, less what counting them read: those it read with read
// calls (the kernel's count) and the pixel rows it copied from memory maps.
template <typename Action>
int64_t BytesReadBy(Action action) {
  const int64_t a = BytesReadByProcess();
  const int64_t b = BytesReadByProcess();
  const uint64_t copiedBefore = MapPictureBytesTaken().copied;
  action();
  const uint64_t copied = MapPictureBytesTaken().copied - copiedBefore;
  const int64_t c = BytesReadByProcess();
  return (c - b) - (b - a) + static_cast<int64_t>(copied);
}

// Pictures are mapped into memory, or (false) read a row at a time, as a file the system will
// not map is, for as long as this lives.
struct Mapping {
  explicit Mapping(bool mapped) { SetPictureMapping(mapped); }
  ~Mapping() { SetPictureMapping(true); }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
};

// A table case run with the picture mapped and with it read a row at a time.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<std::tuple<Case, bool>>& info) {
  return std::string(std::get<0>(info.param).name) +
         (std::get<1>(info.param) ? "_mapped" : "_read");
}

class ViewCacheTest : public MapWindowTest {
 protected:
  // Writes the picture, dated an hour back; returns its store path.
  std::u16string PutDated(const std::string& name, const TestPicture& p,
                          const BmpOptions& o = {}) {
    const std::u16string path = Put(name, EncodeBmp(p, o));
    SetModified(store.Path(name), AnHourAgo());
    return path;
  }
  void ScrollTo(int32_t x, int32_t y) {
    g.mapView.scrollX.store(x);
    g.mapView.scrollY.store(y);
  }
};

// ---- A walk of scrolls against views read whole ----

struct WalkCase {
  const char* name;
  int bitCount;
  int32_t width, height;
  bool topDown;
  float scale;
};

const WalkCase kWalkCases[] = {
    // Larger than the view at every zoom but 25%, where the 960 x 1072 view is narrower than
    // the picture but higher.
    {"bottom_up_256_at_400", 8, 1000, 800, false, 0.25f},
    {"bottom_up_256_at_100", 8, 1000, 800, false, 1.0f},
    {"bottom_up_256_at_25", 8, 1000, 800, false, 4.0f},
    {"top_down_256_at_100", 8, 1000, 800, true, 1.0f},
    {"top_down_256_at_50", 8, 1000, 800, true, 2.0f},
    // 16 colours, 1001 wide: rows of 504 bytes whose last byte holds one pixel.
    {"bottom_up_16_at_100", 4, 1001, 700, false, 1.0f},
    {"bottom_up_16_at_200", 4, 1001, 700, false, 0.5f},
    {"bottom_up_16_at_25", 4, 1001, 700, false, 4.0f},
    {"top_down_16_at_100", 4, 1001, 700, true, 1.0f},
    // Smaller than the view: held at the top left with bands, except at 400%, where the 64 x
    // 67 view fits inside and scrolls.
    {"small_256_at_100", 8, 100, 80, false, 1.0f},
    {"small_256_at_400", 8, 100, 80, false, 0.25f},
    {"small_16_at_100", 4, 91, 50, false, 1.0f},
    {"small_16_at_400", 4, 91, 50, false, 0.25f},
};

class ScrollWalk : public ViewCacheTest,
                   public ::testing::WithParamInterface<std::tuple<WalkCase, bool>> {};

TEST_P(ScrollWalk, EveryStepShowsWhatAWholeReadShows) {
  const WalkCase& c = std::get<0>(GetParam());
  const Mapping mapping(std::get<1>(GetParam()));
  const TestPicture picture = MakePicture(c.width, c.height, c.bitCount);
  BmpOptions options;
  options.topDown = c.topDown;
  const std::u16string path = PutDated("walk.bmp", picture, options);
  const int32_t w = c.width, h = c.height;
  const PixelSize view = ViewFor(c.scale);
  // Scrolls visited in this order: steps of one pixel and of fifty, odd x, the same place
  // twice, every direction, past every edge of the picture, jumps larger than the view, and
  // moves of just under the view's size.
  const std::vector<std::pair<int32_t, int32_t>> walk = {
      {0, 0},
      {1, 0},
      {2, 0},
      {3, 1},
      {3, 1},
      {53, 1},
      {53, 51},
      {52, 50},
      {5, 100},
      {-7, 20},
      {-7, -20},
      {-300, -300},
      {10, 10},
      {11, 10},
      {w - 50, h - 60},
      {w - 49, h - 61},
      {w + 5, h + 5},
      {w - view.width, h - view.height},
      {w / 2 + 1, h / 3},
      {w / 2 + 1 - (view.width - 8), h / 3 + (view.height - 1)},
      {w / 2 + 1, h / 3},
      {w / 2 + 1 + view.width, h / 3 - view.height},
      {0, h - 1},
      {w - 1, 0},
      {99, 77},
      {98, 78},
      {97, 79},
      {0, 0},
  };

  g.mapView.scale.store(c.scale);
  ASSERT_EQ(OpenMapPicture(path.c_str()), 1);
  ASSERT_EQ(PictureMapped(), std::get<1>(GetParam()));
  const size_t viewRow = static_cast<size_t>(view.width / (c.bitCount == 8 ? 1 : 2));
  std::vector<ViewCopy> walked;
  for (size_t k = 0; k < walk.size(); ++k) {
    ScrollTo(walk[k].first, walk[k].second);
    ASSERT_EQ(ReadVisibleRows(), 1);
    walked.push_back(CopyView());
    const ViewCopy& now = walked.back();
    EXPECT_EQ(FirstDifference(now.bytes,
                              ExpectedView(picture, c.scale, walk[k].first, walk[k].second),
                              viewRow),
              "")
        << "step " << k << " to (" << walk[k].first << ", " << walk[k].second << ")";
    if (k == 0) continue;
    const ViewCopy& before = walked[k - 1];
    if (now.bytes != before.bytes) {
      EXPECT_NE(now.generation, before.generation) << "step " << k << ": the bits changed";
    }
    if (walk[k] == walk[k - 1]) {
      EXPECT_EQ(now.generation, before.generation) << "step " << k << ": nothing moved";
    }
  }

  // The same places again, each read whole: a new modification time makes the reader take
  // the file as written anew.
  for (size_t k = 0; k < walk.size(); ++k) {
    SetModified(store.Path("walk.bmp"), AnHourAgo() + 1 + static_cast<int64_t>(k));
    ScrollTo(walk[k].first, walk[k].second);
    ASSERT_EQ(ReadVisibleRows(), 1);
    EXPECT_EQ(FirstDifference(walked[k].bytes, CopyView().bytes, viewRow), "")
        << "step " << k << " to (" << walk[k].first << ", " << walk[k].second
        << "): the walked view against the view read whole";
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, ScrollWalk,
                         ::testing::Combine(::testing::ValuesIn(kWalkCases), ::testing::Bool()),
                         CaseName<WalkCase>);

// ---- What a read costs ----

struct CostCase {
  const char* name;
  int bitCount;
  float scale;
  int32_t dx, dy;  // the scroll's move, picture pixels
};

const CostCase kCostCases[] = {
    {"unmoved_256_at_100", 8, 1.0f, 0, 0},
    {"unmoved_16_at_25", 4, 4.0f, 0, 0},
    {"down_50_at_100", 8, 1.0f, 0, 50},
    {"up_50_at_100", 8, 1.0f, 0, -50},
    {"right_50_at_100", 8, 1.0f, 50, 0},
    {"left_50_at_100", 8, 1.0f, -50, 0},
    {"diagonal_50_at_100", 8, 1.0f, 50, -50},
    {"right_50_16_colours", 4, 1.0f, 50, 0},
    {"down_50_16_colours_at_50", 4, 2.0f, 0, 50},
    {"diagonal_50_at_25", 8, 4.0f, -50, 50},
    {"diagonal_50_at_400", 8, 0.25f, 50, 50},
    // A 16-colour view is read from the byte holding scrollX: from 101 to 100 the view stays.
    {"odd_x_to_even_16_colours", 4, 1.0f, -1, 0},
};

// How the rows reach the view: read a row at a time (a file the system will not map); copied
// from the map into the ring (a top-down picture, whose rows lie in the file the other way
// round from the view's); shown straight from the map (a bottom-up picture).
enum class Reading { Read, Ring, Direct };

class ReadCost : public ViewCacheTest,
                 public ::testing::WithParamInterface<std::tuple<CostCase, Reading>> {};

TEST_P(ReadCost, OnlyTheExposedStripIsRead) {
  const CostCase& c = std::get<0>(GetParam());
  const Reading reading = std::get<1>(GetParam());
  const bool mapped = reading != Reading::Read;
  const Mapping mapping(mapped);
  // Far larger than any view, so that every strip lies inside the picture.
  const TestPicture picture = MakePicture(2000, 1500, c.bitCount);
  BmpOptions options;
  options.topDown = reading == Reading::Ring;
  const std::u16string path = PutDated("cost.bmp", picture, options);
  ASSERT_GE(BytesReadByProcess(), 0) << "/proc/self/io is needed to count the bytes read";
  g.mapView.scale.store(c.scale);
  ASSERT_EQ(OpenMapPicture(path.c_str()), 1);
  const int32_t startX = 101, startY = 200;
  ScrollTo(startX, startY);
  ASSERT_EQ(ReadVisibleRows(), 1);

  const PixelSize view = ViewFor(c.scale);
  const int ppb = c.bitCount == 8 ? 1 : 2;
  const int64_t viewRow = view.width / ppb;
  const int64_t rows = std::min<int64_t>(std::abs(c.dy), view.height);
  const int64_t bytes =
      std::min<int64_t>(std::abs((startX + c.dx) / ppb - startX / ppb), viewRow);
  const int64_t strip = rows * viewRow + (view.height - rows) * bytes;

  // Read a row at a time, a horizontal move reads, besides the strip it exposes, the margin
  // held beside the view on that side: at most a view row more for each view row. A vertical
  // move of a view read whole reads its rows exactly. Copied from a map, no margin is held:
  // the strip exactly, and no read call. Shown from the map: nothing copied at all.
  const int64_t marginBound = bytes > 0 && !mapped ? view.height * viewRow : 0;
  const uint64_t generationBefore = CopyView().generation;
  ScrollTo(startX + c.dx, startY + c.dy);
  const int64_t calls = BytesReadByProcess();
  const int64_t read = BytesReadBy([] { ASSERT_EQ(ReadVisibleRows(), 1); });
  if (mapped) EXPECT_LT(BytesReadByProcess() - calls, 4096) << "rows read with read calls";
  if (reading == Reading::Direct) {
    EXPECT_EQ(read, 0);
  } else {
    EXPECT_GE(read, strip);
    EXPECT_LE(read, strip + marginBound);
  }
  if (strip > 0) EXPECT_NE(CopyView().generation, generationBefore);
  EXPECT_EQ(FirstDifference(CopyView().bytes,
                            ExpectedView(picture, c.scale, startX + c.dx, startY + c.dy),
                            static_cast<size_t>(viewRow)),
            "");
  EXPECT_EQ(BytesReadBy([] { ASSERT_EQ(ReadVisibleRows(), 1); }), 0)
      << "the view read again without a move";

  // A second, smaller step the same way: read a row at a time, it stays inside the margin
  // just read, and only the rows it exposes are read, none of the columns; copied from a map,
  // exactly the strip it exposes.
  if (bytes == 0) return;
  const int32_t x = startX + c.dx + (c.dx > 0 ? 8 : -8), y = startY + c.dy + c.dy / 10;
  ScrollTo(x, y);
  const int64_t rowsAgain = std::abs(c.dy / 10);
  const int64_t readAgain = BytesReadBy([] { ASSERT_EQ(ReadVisibleRows(), 1); });
  if (reading == Reading::Direct) {
    EXPECT_EQ(readAgain, 0);
  } else if (reading == Reading::Ring) {
    const int64_t bytesAgain = std::abs(x / ppb - (startX + c.dx) / ppb);
    EXPECT_EQ(readAgain, rowsAgain * viewRow + (view.height - rowsAgain) * bytesAgain);
  } else {
    EXPECT_GE(readAgain, rowsAgain * viewRow);
    EXPECT_LE(readAgain, rowsAgain * (viewRow + marginBound / view.height));
  }
  EXPECT_EQ(FirstDifference(CopyView().bytes, ExpectedView(picture, c.scale, x, y),
                            static_cast<size_t>(viewRow)),
            "");
}

std::string CostCaseName(const ::testing::TestParamInfo<std::tuple<CostCase, Reading>>& info) {
  static const char* const kReadings[] = {"_read", "_ring", "_direct"};
  return std::string(std::get<0>(info.param).name) +
         kReadings[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    Moves, ReadCost,
    ::testing::Combine(::testing::ValuesIn(kCostCases),
                       ::testing::Values(Reading::Read, Reading::Ring, Reading::Direct)),
    CostCaseName);

TEST_F(ViewCacheTest, AZoomReadsTheWholeViewAgain) {
  const TestPicture picture = MakePicture(2000, 1500, 8);
  // Top-down, so that its rows are copied into the view rather than shown from the map.
  BmpOptions options;
  options.topDown = true;
  const std::u16string path = PutDated("zoom.bmp", picture, options);
  g.mapView.scale.store(1.0f);
  ASSERT_EQ(OpenMapPicture(path.c_str()), 1);
  ScrollTo(300, 300);
  ASSERT_EQ(ReadVisibleRows(), 1);
  const uint64_t before = CopyView().generation;

  // A zoom closes and reopens the picture at the new scale, at the same scroll.
  CloseMapPicture();
  g.mapView.scale.store(2.0f);
  ASSERT_EQ(OpenMapPicture(path.c_str()), 1);
  ScrollTo(300, 300);
  const PixelSize view = ViewFor(2.0f);
  EXPECT_EQ(BytesReadBy([] { ASSERT_EQ(ReadVisibleRows(), 1); }),
            static_cast<int64_t>(view.width) * view.height);
  const ViewCopy after = CopyView();
  EXPECT_NE(after.generation, before);
  EXPECT_EQ(FirstDifference(after.bytes, ExpectedView(picture, 2.0f, 300, 300),
                            static_cast<size_t>(view.width)),
            "");
}

// ---- A picture file written while it is shown ----

// Each case rewrites the shown picture and dates it a second later than before; the next
// read shows what the file holds now.
struct RewriteCase {
  const char* name;
  int bitCount;
  int32_t width, height;
  bool topDown;
};

const RewriteCase kRewriteCases[] = {
    {"same_size_other_pixels", 8, 1000, 800, false},
    {"same_size_16_colours", 4, 1001, 700, false},
    {"turned_top_down", 8, 1000, 800, true},
};

class Rewrite : public ViewCacheTest, public ::testing::WithParamInterface<RewriteCase> {};

TEST_P(Rewrite, TheNextReadShowsTheNewPixels) {
  const RewriteCase& c = GetParam();
  const TestPicture old = MakePicture(c.width, c.height, c.bitCount);
  const std::u16string path = PutDated("map.bmp", old);
  g.mapView.scale.store(1.0f);
  ASSERT_EQ(OpenMapPicture(path.c_str()), 1);
  ScrollTo(120, 90);
  ASSERT_EQ(ReadVisibleRows(), 1);
  const ViewCopy before = CopyView();

  // Other pixels: the indices run the other way.
  TestPicture fresh = old;
  for (uint8_t& i : fresh.index) i = static_cast<uint8_t>(fresh.colours - 1 - i);
  BmpOptions options;
  options.topDown = c.topDown;
  const std::vector<uint8_t> bytes = EncodeBmp(fresh, options);
  {
    std::ofstream out(store.Path("map.bmp"), std::ios::binary | std::ios::in | std::ios::out);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  SetModified(store.Path("map.bmp"), AnHourAgo() + 1);
  ASSERT_EQ(ReadVisibleRows(), 1);
  const ViewCopy after = CopyView();
  EXPECT_NE(after.generation, before.generation);
  EXPECT_EQ(FirstDifference(after.bytes, ExpectedView(fresh, 1.0f, 120, 90),
                            static_cast<size_t>(ViewFor(1.0f).width / (c.bitCount == 8 ? 1 : 2))),
            "");
}

INSTANTIATE_TEST_SUITE_P(Files, Rewrite, ::testing::ValuesIn(kRewriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewCacheTest, AFilePicturedAnewAsAnotherSizeIsShownAtThatSize) {
  const TestPicture old = MakePicture(1000, 800, 8);
  const std::u16string path = PutDated("map.bmp", old);
  g.mapView.scale.store(1.0f);
  ASSERT_EQ(OpenMapPicture(path.c_str()), 1);
  ScrollTo(700, 500);
  ASSERT_EQ(ReadVisibleRows(), 1);

  const TestPicture smaller = MakePicture(500, 400, 8);
  store.WriteBytes("map.bmp", EncodeBmp(smaller));
  SetModified(store.Path("map.bmp"), AnHourAgo() + 1);
  ASSERT_EQ(ReadVisibleRows(), 1);
  EXPECT_EQ(OpenPictureSize(), (PixelSize{500, 400}));
  EXPECT_EQ(CopyView().bytes, ExpectedView(smaller, 1.0f, 700, 500))
      << "the old scroll, now past the picture's edge";
  ClampScroll();
  EXPECT_EQ(g.mapView.scrollX.load(), 500 - ViewFor(1.0f).width);
  EXPECT_EQ(g.mapView.scrollY.load(), 400 - MAP_HEIGHT);
  ASSERT_EQ(ReadVisibleRows(), 1);
  EXPECT_EQ(CopyView().bytes, ExpectedView(smaller, 1.0f, g.mapView.scrollX.load(),
                                           g.mapView.scrollY.load()));
}

// A file that no longer holds a picture the view can show (another depth, no BMP at all, cut
// before its palette) shows the band, without a message, until it holds one again.
TEST_F(ViewCacheTest, AFileThatIsNoLongerAPictureShowsTheBandUntilItIsOneAgain) {
  const TestPicture old = MakePicture(1000, 800, 8);
  const std::u16string path = PutDated("map.bmp", old);
  g.mapView.scale.store(1.0f);
  ASSERT_EQ(OpenMapPicture(path.c_str()), 1);
  ScrollTo(30, 40);
  ASSERT_EQ(ReadVisibleRows(), 1);

  const std::vector<uint8_t> band(CopyView().bytes.size(), 0xFF);
  const std::vector<uint8_t> whole = EncodeBmp(old);
  const std::vector<std::vector<uint8_t>> notPictures = {
      EncodeBmp(MakePicture(1000, 800, 4)),
      std::vector<uint8_t>(5000, 0x42),
      std::vector<uint8_t>(whole.begin(), whole.begin() + 200),
  };
  int64_t second = AnHourAgo();
  for (size_t k = 0; k < notPictures.size(); ++k) {
    store.WriteBytes("map.bmp", notPictures[k]);
    SetModified(store.Path("map.bmp"), ++second);
    ASSERT_EQ(ReadVisibleRows(), 1);
    EXPECT_EQ(CopyView().bytes, band) << "file " << k;
  }
  EXPECT_TRUE(hui.MessageBoxes().empty());
  EXPECT_EQ(OpenPictureSize(), (PixelSize{1000, 800}));

  store.WriteBytes("map.bmp", EncodeBmp(old));
  SetModified(store.Path("map.bmp"), ++second);
  ASSERT_EQ(ReadVisibleRows(), 1);
  EXPECT_EQ(CopyView().bytes, ExpectedView(old, 1.0f, 30, 40));
}

// A shown picture cut short in place (the same file, most of its rows gone): a repaint before
// the next read, which draws from the map whose pages went, goes on (zeros where the pages
// were); the next read shows what the picture read a row at a time shows.
TEST_F(ViewCacheTest, APictureCutShortWhileShownShowsWhatARowByRowReadShows) {
  const TestPicture picture = MakePicture(1000, 800, 8);
  const std::vector<uint8_t> whole = EncodeBmp(picture);
  const std::u16string path = PutDated("cut.bmp", picture);
  const size_t cutTo = whole.size() - 500 * Stride(picture) - 123;
  g.mapView.scale.store(1.0f);
  std::vector<std::vector<uint8_t>> views;
  for (const bool mapped : {true, false}) {
    const Mapping mapping(mapped);
    store.WriteBytes("cut.bmp", whole);
    SetModified(store.Path("cut.bmp"), AnHourAgo());
    ASSERT_EQ(OpenMapPicture(path.c_str()), 1);
    ScrollTo(30, 400);
    ASSERT_EQ(ReadVisibleRows(), 1);
    g.mapLoaded.store(1);
    std::filesystem::resize_file(store.Path("cut.bmp"), cutTo);
    SetModified(store.Path("cut.bmp"), AnHourAgo() + 1);
    RenderMapView();
    ASSERT_EQ(ReadVisibleRows(), 1);
    views.push_back(CopyView().bytes);
    CloseMapPicture();
  }
  EXPECT_EQ(FirstDifference(views[0], views[1], static_cast<size_t>(ViewFor(1.0f).width)), "");
  // A file too short for the rows its header declares is no picture any more: the band.
  EXPECT_EQ(views[0], std::vector<uint8_t>(views[0].size(), 0xFF));
}

// The kernel dates writes with a coarse clock, and a memory card keeps times to 2 seconds:
// a second write may leave size and time as the first one left them. A file written a moment
// ago is therefore read whole on every read until its time lies a few seconds back.
TEST_F(ViewCacheTest, AFileWrittenAMomentAgoIsReadWholeEvenWhenItsTimeStaysPut) {
  const TestPicture old = MakePicture(1000, 800, 8);
  const std::u16string path = Put("map.bmp", EncodeBmp(old));
  const int64_t justNow = static_cast<int64_t>(std::time(nullptr));
  SetModified(store.Path("map.bmp"), justNow, 500);
  g.mapView.scale.store(1.0f);
  ASSERT_EQ(OpenMapPicture(path.c_str()), 1);
  ASSERT_EQ(ReadVisibleRows(), 1);
  const ViewCopy first = CopyView();

  TestPicture fresh = old;
  for (uint8_t& i : fresh.index) i = static_cast<uint8_t>(i ^ 0x55);
  store.WriteBytes("map.bmp", EncodeBmp(fresh));
  SetModified(store.Path("map.bmp"), justNow, 500);  // the same size and the same time
  ASSERT_EQ(ReadVisibleRows(), 1);
  const ViewCopy second = CopyView();
  EXPECT_EQ(second.bytes, ExpectedView(fresh, 1.0f, 0, 0));
  EXPECT_NE(second.generation, first.generation);
}

// ---- Generations ----

TEST_F(ViewCacheTest, TheGenerationMovesWithTheBitsAndNeverComesBack) {
  const TestPicture picture = MakePicture(1000, 800, 4);
  const std::u16string path = PutDated("map.bmp", picture);
  g.mapView.scale.store(1.0f);
  ASSERT_EQ(OpenMapPicture(path.c_str()), 1);
  std::vector<uint64_t> seen = {CopyView().generation};
  auto readAt = [&](int32_t x, int32_t y) {
    ScrollTo(x, y);
    EXPECT_EQ(ReadVisibleRows(), 1);
    return CopyView().generation;
  };
  auto isNew = [&](uint64_t generation) {
    const bool fresh = generation != 0 &&
                       std::find(seen.begin(), seen.end(), generation) == seen.end();
    seen.push_back(generation);
    return fresh;
  };
  EXPECT_TRUE(isNew(readAt(10, 10))) << "the first read fills the bitmap";
  EXPECT_EQ(readAt(10, 10), seen.back()) << "unmoved";
  EXPECT_EQ(readAt(11, 10), seen.back()) << "x 11 is read from the byte of x 10";
  EXPECT_TRUE(isNew(readAt(12, 10)));
  EXPECT_TRUE(isNew(readAt(12, 9)));
  // Reopened at the same place: another bitmap, another generation, though the bits are the
  // same once read.
  CloseMapPicture();
  ASSERT_EQ(OpenMapPicture(path.c_str()), 1);
  EXPECT_TRUE(isNew(CopyView().generation));
  EXPECT_TRUE(isNew(readAt(12, 9)));
  // Another picture at the same place.
  const std::u16string other = PutDated("other.bmp", picture);
  CloseMapPicture();
  ASSERT_EQ(OpenMapPicture(other.c_str()), 1);
  EXPECT_TRUE(isNew(readAt(12, 9)));
}

}  // namespace
}  // namespace vm::test
