// The overview of a picture and the zoom beyond 25%: the levels against a reduction computed
// here from the picture, the cache reused, rebuilt after the picture changed and when damaged,
// a cancelled build that leaves nothing, "Whole map" fitting the picture in the window, and
// picture pixels shown where the positions' conversion puts them at the new zooms.
#include "maps/overview.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/menus.h"
#include "geo/calibration.h"
#include "geo/pixel_position.h"
#include "maps/bmp_header.h"
#include "maps/map_open.h"
#include "maps/map_picture.h"
#include "maps/map_render.h"
#include "maps/zoom_steps.h"
#include "overlay/overlays.h"
#include "resources/ids.h"
#include "tests/maps/map_test_support.h"

namespace vm::test {
namespace {

namespace fs = std::filesystem;

// ---- the reduction, as the levels must hold it ----

struct Rgb {
  // Signed ints, so that colour differences can go negative and sums of four channels do not wrap.
  int r, g, b;
};

// The colour table of a picture: its palette, and the last colour for the indices beyond.
std::vector<Rgb> ColourTable(const TestPicture& p) {
  // A depth other than 8 is taken as 4 bits, so an index in such a picture must be below 16.
  const int entries = p.bitCount == 8 ? 256 : 16;
  std::vector<Rgb> table;
  for (int i = 0; i < entries; ++i) {
    // With 40 colours at 8 bits, entries 39 to 255 all hold colour 39. These duplicates are why
    // the tie rule in Reduce matters: the lowest index, 39, has to win.
    const Colour c = PaletteColour(std::min(i, p.colours - 1));
    table.push_back({static_cast<int>(ColourRed(c)), static_cast<int>(ColourGreen(c)),
                     static_cast<int>(ColourBlue(c))});
  }
  return table;
}

// One level from the one before: each pixel the entry nearest (lowest index of equals) to the
// rounded mean of the up to four pixels it covers.
struct Level {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> index;  // top row first
  // No range check: x and y must lie inside the level. The cast makes the product a size_t, so it
  // does not overflow int on a large level.
  uint8_t At(int32_t x, int32_t y) const { return index[static_cast<size_t>(y) * width + x]; }
};

// The indices of `from` must be below the table's size, as they go straight into `table`. A size
// of at least 1 x 1 gives each target pixel a source pixel at (2x, 2y), so n is never 0 in the
// divisions below.
Level Reduce(const Level& from, const std::vector<Rgb>& table) {
  Level to;
  // Rounded up, so an odd last column or row keeps a pixel of its own: 1037 x 611 gives 519 x 306,
  // and the last column covers one source column instead of two.
  to.width = (from.width + 1) / 2;
  to.height = (from.height + 1) / 2;
  to.index.resize(static_cast<size_t>(to.width) * to.height);
  for (int32_t y = 0; y < to.height; ++y)
    for (int32_t x = 0; x < to.width; ++x) {
      int r = 0, gr = 0, b = 0, n = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const int32_t sx = 2 * x + dx, sy = 2 * y + dy;
          // Pixels past an odd edge are left out of both the sum and n, so the edge is not mixed
          // with a made-up colour.
          if (sx >= from.width || sy >= from.height) continue;
          const Rgb c = table[from.At(sx, sy)];
          r += c.r, gr += c.g, b += c.b, ++n;
        }
      // Adding n / 2 before the division rounds to nearest, halves upwards: a sum of 10 over 4
      // pixels gives (10 + 2) / 4 = 3. With a single pixel n / 2 is 0 and the colour stays exact.
      const Rgb mean{(r + n / 2) / n, (gr + n / 2) / n, (b + n / 2) / n};
      int best = 0, bestDistance = INT32_MAX;
      for (size_t i = 0; i < table.size(); ++i) {
        const int dr = mean.r - table[i].r, dg = mean.g - table[i].g, db = mean.b - table[i].b;
        const int d = dr * dr + dg * dg + db * db;
        // Strictly less, so of equally near entries the first one met, the lowest index, is kept.
        if (d < bestDistance) bestDistance = d, best = static_cast<int>(i);
      }
      to.index[static_cast<size_t>(y) * to.width + x] = static_cast<uint8_t>(best);
    }
  return to;
}

// Each level is reduced from the one before and not from the picture, so the rounding to palette
// colours carries on from level to level. Code that averaged the picture directly would give other
// pixels.
std::vector<Level> ReferencePyramid(const TestPicture& p) {
  const std::vector<Rgb> table = ColourTable(p);
  std::vector<Level> levels;
  Level level{p.width, p.height, p.index};
  // The test comes after the reduction, so even a small picture gets one level: 90 x 40 gives 45 x
  // 20. 1100 x 700 gives 550 x 350, 275 x 175 and 138 x 88, and stops there because 138 is not
  // above 256.
  do {
    level = Reduce(level, table);
    levels.push_back(level);
  } while (std::max(level.width, level.height) > 256);
  return levels;
}

// A level file read back: its indices, top row first, and its palette bytes.
struct LevelFile {
  Level level;
  // Four bytes an entry, in the order blue, green, red and one byte that the comparison leaves
  // out.
  std::vector<uint8_t> palette;
};
// The checks are EXPECT because gtest's ASSERT macros need a function that returns void. A refused
// layout is thus recorded as a failure and the function goes on.
LevelFile ReadLevelFile(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  LevelFile out;
  BmpLayout layout;
  EXPECT_EQ(DecodeBmpLayout(bytes.data(), bytes.size(), bytes.size(), layout), BmpRefusal::None);
  EXPECT_EQ(layout.bitCount, 8);
  out.level.width = layout.width;
  out.level.height = layout.height;
  // The length comes from the file's own colour count, so that the caller can tell a palette of 16
  // entries from one of 256, though the level itself has 8 bits a pixel.
  out.palette.assign(
      bytes.begin() + static_cast<std::ptrdiff_t>(layout.paletteOffset),
      bytes.begin() + static_cast<std::ptrdiff_t>(layout.paletteOffset + 4u * layout.colours));
  for (int32_t y = 0; y < layout.height; ++y) {
    // The file holds the bottom row first, so y = 0 reads the last stored row.
    const size_t row =
        layout.rowsOffset + static_cast<size_t>(layout.height - 1 - y) * layout.stride;
    // Copies width bytes and not the stride: BMP rows are padded to a multiple of 4, so a level
    // 550 wide has rows of 552 bytes, the last 2 of which are no pixels.
    out.level.index.insert(out.level.index.end(), bytes.begin() + static_cast<std::ptrdiff_t>(row),
                           bytes.begin() + static_cast<std::ptrdiff_t>(row + layout.width));
  }
  return out;
}

// The first difference between the cached levels of `path` and the reference, as a message.
std::string CompareWithReference(const std::u16string& path, const TestPicture& p) {
  // An empty result means equal. An overview that is not valid comes back as an empty list and is
  // reported as a wrong number of levels, since the reference has at least one.
  const std::vector<OverviewLevel> levels = ValidOverview(path.c_str());
  const std::vector<Level> reference = ReferencePyramid(p);
  if (levels.size() != reference.size())
    return "levels: " + std::to_string(levels.size()) + ", expected " +
           std::to_string(reference.size());
  for (size_t k = 0; k < levels.size(); ++k) {
    const LevelFile file = ReadLevelFile(levels[k].hostPath);
    const std::string name = "level " + std::to_string(k) + " ";
    // The factor counts picture pixels per level pixel along one side: 2 for level 0, then 4, 8
    // and so on.
    if (levels[k].factor != 2 << k) return name + "factor " + std::to_string(levels[k].factor);
    // The sizes must agree before the pixels are compared, as At does not check its range on
    // either side.
    if (file.level.width != reference[k].width || file.level.height != reference[k].height)
      return name + "size " + std::to_string(file.level.width) + " x " +
             std::to_string(file.level.height);
    for (int32_t y = 0; y < file.level.height; ++y)
      for (int32_t x = 0; x < file.level.width; ++x)
        if (file.level.At(x, y) != reference[k].At(x, y))
          return name + "pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                 "): " + std::to_string(file.level.At(x, y)) + ", expected " +
                 std::to_string(reference[k].At(x, y));
    const std::vector<Rgb> table = ColourTable(p);
    // Checked first, so that the loop below cannot read past the end of a shorter palette.
    if (file.palette.size() != 4 * table.size()) return name + "palette size";
    for (size_t i = 0; i < table.size(); ++i)
      if (file.palette[4 * i] != table[i].b || file.palette[4 * i + 1] != table[i].g ||
          file.palette[4 * i + 2] != table[i].r)
        return name + "palette entry " + std::to_string(i);
  }
  return {};
}

// Points the cache at a folder in the test's own store, so that a test starts without levels left
// by another and does not touch the user's cache.
class OverviewTest : public MapWindowTest {
 protected:
  OverviewTest() {
    cache_ = store.Path("cache");
    const char* old = std::getenv("XDG_CACHE_HOME");
    // The value is copied before setenv, which may invalidate the pointer that getenv returned.
    // The flag tells a variable that was unset from one set to an empty string.
    if (old) oldCache_ = old, hadCache_ = true;
    setenv("XDG_CACHE_HOME", cache_.c_str(), 1);
    hui.CreateMenuBar(MENU_BAR_MAIN);
  }
  ~OverviewTest() override {
    // The environment belongs to the whole process, so the old state is put back for the tests
    // that follow, including the state of not being set.
    if (hadCache_)
      setenv("XDG_CACHE_HOME", oldCache_.c_str(), 1);
    else
      unsetenv("XDG_CACHE_HOME");
  }

  // Names in the cache folder (temporaries included).
  std::vector<std::string> CacheFiles() const {
    std::vector<std::string> names;
    // With an error code, a folder that does not exist gives an empty list instead of an
    // exception. The tests of builds that leave nothing rely on this, as the folder may never have
    // been made.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(cache_ + "/vellomap", ec))
      names.push_back(e.path().filename().string());
    // A directory is listed in no particular order. Sorted, two lists can be compared as a whole.
    std::sort(names.begin(), names.end());
    return names;
  }

  void ShowNewPicture(const std::u16string& path) {
    // The answer to the load dialog is queued before the command, because the map must be loaded
    // by the time the command returns. The path is captured by value, so the script does not
    // depend on the caller's string.
    hui.QueueDialogScript(DIALOG_LOAD_FILE, [path](HeadlessUi& h, DialogHandle dialog) {
      h.TypeText(dialog, IDC_LOAD_PATH, path);
      h.PressButton(dialog, IDC_LOAD_OK);
    });
    hui.Command(CMD_NEW_MAP);
    // A failed ASSERT here leaves this helper and not the test that called it.
    ASSERT_EQ(g.mapLoaded.load(), 1);
  }

  // `block` must be the block size the picture was made with by BlockPicture, or the expected
  // colours do not match what is shown.
  std::string CompareBlocks(const TestPicture& p, int32_t block) {
    return CompareShownBlocks(p, block, WINDOW_WIDTH, MAP_HEIGHT,
                              [&](int32_t x, int32_t y) { return hui.Pixel(x, y); });
  }

  std::string cache_;
  std::string oldCache_;
  // True when the variable was set before the test; oldCache_ has a meaning only then.
  bool hadCache_ = false;
};

// The callback gets the progress as a fraction and returns whether to go on; false cancels the
// build.
bool Always(double) { return true; }

// ---- the steps ----

TEST(ZoomSteps, GoOnBeyond25PercentWhileThePictureDoesNotFit) {
  // A scale is the number of picture pixels per window pixel, so 4 is 25% and a larger number is
  // farther out.
  const std::vector<float> fixed{0.25f, 0.5f, 1.0f, 2.0f, 4.0f};
  auto with = [&](std::vector<float> more) {
    std::vector<float> all = fixed;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  const PixelSize area{240, 268};
  EXPECT_EQ(ZoomSteps({960, 1072}, area), fixed) << "fits at 25% exactly";
  // One side too large is enough: 961 / 4 is just over 240, which adds step 8, where 961 / 8 is
  // about 120 and fits.
  EXPECT_EQ(ZoomSteps({961, 100}, area), with({8.0f}));
  // 20000 / 64 = 312.5 still exceeds 240, so 128 is added. In the 1000 x 700 area of the next
  // check, 20000 / 32 = 625 fits both ways and the list ends at 32.
  EXPECT_EQ(ZoomSteps({20000, 20000}, area), with({8.0f, 16.0f, 32.0f, 64.0f, 128.0f}));
  EXPECT_EQ(ZoomSteps({20000, 20000}, {1000, 700}), with({8.0f, 16.0f, 32.0f}));
  EXPECT_EQ(ZoomSteps({900000, 10}, area), with({8.0f, 16.0f, 32.0f, 64.0f, 128.0f}))
      << "no step beyond 0.78%";
  EXPECT_EQ(ZoomSteps({0, 0}, area), fixed);

  const PixelSize big{20000, 20000};
  EXPECT_EQ(NeighbourZoomStep(4.0f, ZoomDirection::Farther, big, area), 8.0f);
  EXPECT_EQ(NeighbourZoomStep(8.0f, ZoomDirection::Nearer, big, area), 4.0f);
  EXPECT_EQ(NeighbourZoomStep(1.0f, ZoomDirection::Nearer, big, area), 0.5f);
  // At either end of the list the step is its own neighbour, here and for 128 below.
  EXPECT_EQ(NeighbourZoomStep(0.25f, ZoomDirection::Nearer, big, area), 0.25f);
  EXPECT_EQ(NeighbourZoomStep(128.0f, ZoomDirection::Farther, big, area), 128.0f);
  // 20 is not a step, as can happen after "Whole map": the neighbours are then the nearest steps
  // on either side, 32 and 16.
  EXPECT_EQ(NeighbourZoomStep(20.0f, ZoomDirection::Farther, big, area), 32.0f);
  EXPECT_EQ(NeighbourZoomStep(20.0f, ZoomDirection::Nearer, big, area), 16.0f);
  EXPECT_EQ(NeighbourZoomStep(4.0f, ZoomDirection::Farther, {900, 900}, area), 4.0f)
      << "a picture that fits at 25% has no step beyond";
}

TEST(ZoomSteps, WholeMapIsTheSmallestScaleWhoseViewCoversThePicture) {
  struct Case {
    PixelSize picture, area;
  };
  for (const Case c : {Case{{20000, 20000}, {240, 268}}, Case{{5000, 3000}, {240, 268}},
                       Case{{3001, 7003}, {240, 268}}, Case{{20000, 20000}, {1000, 700}},
                       Case{{1250, 20000}, {997, 555}}, Case{{700, 500}, {240, 268}}}) {
    const float s = WholeMapScale(c.picture, c.area);
    // The side that needs the larger scale decides: 20000 x 20000 in 240 x 268 needs 83.3 for the
    // width and 74.6 for the height, so 83.3.
    const double least = std::max(static_cast<double>(c.picture.width) / c.area.width,
                                  static_cast<double>(c.picture.height) / c.area.height);
    // The tiny slack allows for the rounding of the scale to float, while `least` is a double.
    EXPECT_GE(s, least * (1 - 1e-6));
    EXPECT_LE(s, least * 1.01) << c.picture.width << " x " << c.picture.height;
    // The limit of 1 << 20 is far above these scales, so it does not cap the result. For 83.3 the
    // reduction is 64 and s / f, about 1.3, is what remains to be scaled from the level; the view
    // must then be at least 313 level pixels wide, as 312 * 64 = 19968 falls short of 20000.
    const int32_t f = ReductionForScale(s, 1 << 20);
    const PixelSize view = ViewBitmapSizeFor(c.area.width, c.area.height, s / f);
    EXPECT_GE(static_cast<int64_t>(view.width) * f, c.picture.width);
    EXPECT_GE(static_cast<int64_t>(view.height) * f, c.picture.height);
  }
  EXPECT_FLOAT_EQ(WholeMapScale({100, 100}, {240, 268}), 100.0f / 240) << "a small one nearer";
  // 50 / 240 is about 0.21, which is held at 0.25. A picture without a size gets scale 1, which
  // avoids a scale of 0.
  EXPECT_EQ(WholeMapScale({50, 50}, {240, 268}), 0.25f) << "no nearer than 400%";
  EXPECT_EQ(WholeMapScale({0, 0}, {240, 268}), 1.0f);
  // Up to scale 4 the picture itself is read, hence 1. Above it the result is the largest power of
  // two not above the scale, capped by the second argument: 4.5 gives 4, and 83.3 gives 64, or 16
  // when 16 is the limit.
  EXPECT_EQ(ReductionForScale(4.0f, 64), 1);
  EXPECT_EQ(ReductionForScale(4.5f, 64), 4);
  EXPECT_EQ(ReductionForScale(8.0f, 64), 8);
  EXPECT_EQ(ReductionForScale(83.3f, 64), 64);
  EXPECT_EQ(ReductionForScale(83.3f, 16), 16);
}

// ---- the pyramid ----

TestPicture NoisePicture(int32_t width, int32_t height) {
  TestPicture p;
  p.width = width;
  p.height = height;
  p.index = NoiseBytes(static_cast<size_t>(width) * height, 28);
  return p;
}

TEST_F(OverviewTest, LevelsEqualAReferenceReductionOfThePicture) {
  struct Case {
    const char* name;
    TestPicture picture;
    BmpOptions options;
  };
  BmpOptions topDown;
  topDown.topDown = true;
  // The sizes reach the odd edges at several depths: 1037 halves to 519, 260 and 130, and 611 to
  // 306, 153 and 77. At 4 bits and 999 pixels the last byte of a row's pixels holds one pixel and
  // not two.
  const Case cases[] = {
      {"8 bits", MakePicture(1037, 611, 8), {}},
      {"4 bits of odd width", MakePicture(999, 513, 4), {}},
      {"a short palette, top-down", MakePicture(600, 301, 8, 40), topDown},
      {"noise", NoisePicture(700, 530), {}},
      {"smaller than one level", MakePicture(90, 40, 8), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one file name, so each build has to replace the overview of the case before
    // it.
    const std::u16string path = Put("pic.bmp", EncodeBmp(c.picture, c.options));
    ASSERT_EQ(BuildOverview(path.c_str(), Always), OverviewResult::Built);
    EXPECT_EQ(CompareWithReference(path, c.picture), "");
  }
}

TEST_F(OverviewTest, TheCacheIsReusedAndRebuiltWhenThePictureChanges) {
  const std::u16string path = Put("pic.bmp", EncodeBmp(MakePicture(1100, 700, 8)));
  ASSERT_TRUE(EnsureOverview(path.c_str()));
  // The number of progress boxes serves as the count of builds in this test.
  ASSERT_EQ(hui.ProgressBoxes().size(), 1u);
  EXPECT_EQ(hui.ProgressBoxes()[0].caption, OVERVIEW_CAPTION);
  EXPECT_FALSE(hui.ProgressBoxes()[0].cancelled);
  const std::vector<std::string> first = CacheFiles();
  ASSERT_EQ(first.size(), 4u) << "an index and three levels (550, 275, 138 wide)";
  const auto written = fs::last_write_time(ValidOverview(path.c_str())[0].hostPath);

  // Asked again: the cache serves, nothing is built or written.
  ASSERT_TRUE(EnsureOverview(path.c_str()));
  EXPECT_EQ(hui.ProgressBoxes().size(), 1u);
  EXPECT_EQ(fs::last_write_time(ValidOverview(path.c_str())[0].hostPath), written);

  // The same size, other pixels, a later write: built again, of the new pixels, the old
  // version's files gone.
  const TestPicture changed = NoisePicture(1100, 700);
  Put("pic.bmp", EncodeBmp(changed));
  // Set ten seconds ahead, so that the write time differs from the first one however coarse the
  // file system's clock is.
  fs::last_write_time(store.Path("pic.bmp"),
                      fs::file_time_type::clock::now() + std::chrono::seconds(10));
  EXPECT_TRUE(ValidOverview(path.c_str()).empty());
  ASSERT_TRUE(EnsureOverview(path.c_str()));
  EXPECT_EQ(hui.ProgressBoxes().size(), 2u);
  EXPECT_EQ(CompareWithReference(path, changed), "");
  // Still four files, but under other names: a rebuild for a changed picture writes new files and
  // removes the old ones.
  EXPECT_EQ(CacheFiles().size(), 4u);
  EXPECT_NE(CacheFiles(), first);

  // Another size, the same time: built again.
  const auto time = fs::last_write_time(store.Path("pic.bmp"));
  const TestPicture wider = MakePicture(1300, 700, 8);
  Put("pic.bmp", EncodeBmp(wider));
  // The time is put back after the write, so the changed size alone has to give the new picture
  // away.
  fs::last_write_time(store.Path("pic.bmp"), time);
  EXPECT_TRUE(ValidOverview(path.c_str()).empty());
  ASSERT_TRUE(EnsureOverview(path.c_str()));
  EXPECT_EQ(CompareWithReference(path, wider), "");
}

TEST_F(OverviewTest, ADamagedCacheIsIgnoredAndRebuilt) {
  const TestPicture picture = MakePicture(1100, 700, 8);
  const std::u16string path = Put("pic.bmp", EncodeBmp(picture));
  struct Damage {
    const char* name;
    // A plain function pointer, so the damages must be lambdas that capture nothing; what they
    // need comes in as arguments.
    void (*apply)(const std::string& index, const std::vector<OverviewLevel>& levels);
  };
  const Damage damages[] = {
      {"a level cut short",
       [](const std::string&, const std::vector<OverviewLevel>& levels) {
         fs::resize_file(levels[1].hostPath, fs::file_size(levels[1].hostPath) - 1);
       }},
      {"a level missing",
       [](const std::string&, const std::vector<OverviewLevel>& levels) {
         fs::remove(levels.back().hostPath);
       }},
      {"a level's header of another width",
       [](const std::string&, const std::vector<OverviewLevel>& levels) {
         // Opened for both reading and writing, because output alone would empty the file.
         std::fstream f(levels[0].hostPath, std::ios::in | std::ios::out | std::ios::binary);
         // Byte 18 is the lowest byte of the width in a BMP header. Level 0 is 550 wide, 0x226, so
         // writing 1 makes it 0x201, or 513, while the file keeps its length.
         f.seekp(18);
         f.put(1);
       }},
      {"a byte of the index changed",
       [](const std::string& index, const std::vector<OverviewLevel>&) {
         std::fstream f(index, std::ios::in | std::ios::out | std::ios::binary);
         f.seekg(30);
         // Flipping a bit changes the byte whatever it held; writing a fixed value could have left
         // it as it was.
         const char c = static_cast<char>(f.get() ^ 0x40);
         // The read moved the file position on by one, and a file stream needs a seek between
         // reading and writing.
         f.seekp(30);
         f.put(c);
       }},
      {"the index empty", [](const std::string& index,
                             const std::vector<OverviewLevel>&) { fs::resize_file(index, 0); }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    // Builds in the first round. Later rounds start from the overview that the round before
    // rebuilt, so each damage is applied to a valid cache.
    ASSERT_TRUE(EnsureOverview(path.c_str()));
    const std::vector<OverviewLevel> levels = ValidOverview(path.c_str());
    ASSERT_EQ(levels.size(), 3u);
    std::string index;
    for (const std::string& name : CacheFiles())
      if (name.size() > 4 && name.substr(name.size() - 4) == ".idx")
        index = cache_ + "/vellomap/" + name;
    ASSERT_FALSE(index.empty());
    d.apply(index, levels);
    EXPECT_TRUE(ValidOverview(path.c_str()).empty());
    // Counted afresh in each round, as the boxes add up over the whole test.
    const size_t boxes = hui.ProgressBoxes().size();
    ASSERT_TRUE(EnsureOverview(path.c_str()));
    EXPECT_EQ(hui.ProgressBoxes().size(), boxes + 1) << "built again";
    EXPECT_EQ(CompareWithReference(path, picture), "");
  }
}

TEST_F(OverviewTest, ACancelledBuildLeavesNoCacheFile) {
  const std::u16string path = Put("pic.bmp", EncodeBmp(MakePicture(1500, 1300, 8)));
  int calls = 0;
  // Goes on for the first two calls and as long as less than half is done, so the cancel comes
  // late enough for part of the work to exist and need removing.
  EXPECT_EQ(BuildOverview(path.c_str(), [&](double done) { return ++calls < 3 || done < 0.5; }),
            OverviewResult::Cancelled);
  EXPECT_EQ(CacheFiles(), std::vector<std::string>{});
  EXPECT_TRUE(ValidOverview(path.c_str()).empty());

  // The same from the menu: "Cancel" in the progress box drops the zoom and keeps the map
  // as it was.
  ShowNewPicture(path);
  // Queued before the command, since the progress box opens and closes while the command runs.
  hui.QueueProgressCancel([](const std::u16string&) { return true; });
  hui.Command(CMD_ZOOM_12);
  ASSERT_EQ(hui.ProgressBoxes().size(), 1u);
  EXPECT_TRUE(hui.ProgressBoxes()[0].cancelled);
  EXPECT_EQ(CacheFiles(), std::vector<std::string>{});
  EXPECT_EQ(g.mapLoaded.load(), 1);
  EXPECT_EQ(g.mapView.scale.load(), 1.0f);
  EXPECT_EQ(ViewReduction(), 1);
  // A cancel is the user's choice and brings no message, unlike the failed write in the next test.
  EXPECT_TRUE(hui.MessageBoxes().empty());
}

// A cache folder that cannot be written: the build says so as a failed save does, and the
// zoom is dropped with the map kept as it was.
TEST_F(OverviewTest, ACacheThatCannotBeWrittenIsReportedAndTheZoomDropped) {
  const std::u16string path = Put("pic.bmp", EncodeBmp(MakePicture(1500, 1300, 8)));
  // A folder cannot be made beneath a regular file, whatever rights the test runs with; taking
  // away write permission would not stop a privileged user.
  store.WriteBytes("cache", {1, 2, 3});  // a file where the cache's folder would be
  ShowNewPicture(path);
  hui.Command(CMD_ZOOM_6);
  ASSERT_EQ(hui.MessageBoxes().size(), 1u);
  EXPECT_EQ(hui.MessageBoxes()[0].text, u"File write error !!!");
  EXPECT_EQ(hui.MessageBoxes()[0].caption, u"Full Disk");
  EXPECT_EQ(g.mapLoaded.load(), 1);
  EXPECT_EQ(g.mapView.scale.load(), 1.0f);
  EXPECT_EQ(ViewReduction(), 1);
  EXPECT_EQ(store.ReadBytes("cache"), (std::vector<uint8_t>{1, 2, 3}));
}

// ---- the view beyond 25% ----

TEST_F(OverviewTest, WholeMapFitsThePictureInTheWindow) {
  struct Case {
    int32_t width, height;
    int bitCount;
    int32_t reduction;
  };
  // In a 240 x 268 area 5000 / 240 is 20.8 and 7003 / 268 is 26.1, both giving 16; 2600 / 240 is
  // 10.8 and gives 8. 700 / 240 is 2.9, not beyond 4, so the picture itself is read.
  for (const Case c : {Case{5000, 3000, 8, 16}, Case{3001, 7003, 4, 16}, Case{2600, 900, 8, 8},
                       Case{700, 500, 8, 1}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const TestPicture picture = BlockPicture(c.width, c.height, c.bitCount, 256);
    const std::u16string path = Put("pic.bmp", EncodeBmp(picture));
    ShowNewPicture(path);
    // Starts from a scrolled view, so that the zeros expected below show that the command resets
    // the scroll.
    g.mapView.scrollX.store(333);
    g.mapView.scrollY.store(222);
    ClampScroll();
    hui.Command(CMD_WHOLE_MAP);
    const float s = g.mapView.scale.load();
    EXPECT_EQ(s, WholeMapScale({c.width, c.height}, {WINDOW_WIDTH, MAP_HEIGHT}));
    EXPECT_EQ(ViewReduction(), c.reduction);
    EXPECT_EQ(g.mapView.scrollX.load(), 0);
    EXPECT_EQ(g.mapView.scrollY.load(), 0);
    // The far corner is in the window, and the picture fills it one way.
    const int32_t right = PictureToWindow(c.width - 1, 0, s);
    const int32_t bottom = PictureToWindow(c.height - 1, 0, s);
    EXPECT_LT(right, WINDOW_WIDTH);
    EXPECT_LT(bottom, MAP_HEIGHT);
    EXPECT_TRUE(right >= WINDOW_WIDTH - 2 || bottom >= MAP_HEIGHT - 2) << right << " " << bottom;
    EXPECT_EQ(CompareBlocks(picture, 256), "");
    // A level is what is open here, yet size and path must stay those of the picture, as scrolling
    // and positions count in picture pixels.
    EXPECT_EQ(OpenPictureSize(), (PixelSize{c.width, c.height}));
    EXPECT_TRUE(OpenPicturePath() == path);
    // The memory of the view stays that of a window's few times over, not the picture's.
    if (c.reduction > 1) {
      // For a 240 x 268 area this allows about 540,000 bytes, where the 5000 x 3000 picture has
      // 15,000,000 pixels.
      EXPECT_LE(MapPictureMemoryBytes(), 8u * (WINDOW_WIDTH + 8) * (MAP_HEIGHT + 2) + 4096);
    }
    for (int id : {CMD_ZOOM_25, CMD_ZOOM_100, CMD_ZOOM_12, CMD_ZOOM_6})
      EXPECT_EQ(hui.MenuChecked(id), std::optional<bool>(false)) << id;
    // Closed before the next round writes another picture under the same name.
    CloseMapPicture();
  }
}

TEST_F(OverviewTest, PicturePixelsLieWherePositionsArePlacedAtEveryStepBeyond25Percent) {
  struct Step {
    int command;
    float scale;
    int32_t reduction;
  };
  size_t boxes = 0;
  for (const Step step :
       {Step{CMD_ZOOM_12, 8.0f, 8}, Step{CMD_ZOOM_6, 16.0f, 16}, Step{CMD_ZOOM_3, 32.0f, 32},
        Step{CMD_ZOOM_1_5, 64.0f, 64}, Step{CMD_ZOOM_0_7, 128.0f, 128}}) {
    SCOPED_TRACE(step.scale);
    // Blocks of 8 window pixels at the step.
    const int32_t block = static_cast<int32_t>(step.scale) * 8;
    const TestPicture picture = BlockPicture(20000, 3000, 8, block);
    ShowNewPicture(Put("pic.bmp", EncodeBmp(picture)));
    ++boxes;
    for (const auto& [scrollX, scrollY] :
         {std::pair{0, 0}, std::pair{1237, 531}, std::pair{9999, 77}, std::pair{30000, 30000}}) {
      // Sent again for each scroll position, so that a repeated zoom also has to find the cached
      // overview; the count of boxes below would show a second build.
      hui.Command(step.command);
      ASSERT_EQ(g.mapView.scale.load(), step.scale);
      EXPECT_EQ(ViewReduction(), step.reduction);
      EXPECT_EQ(hui.MenuChecked(step.command), std::optional<bool>(true));
      g.mapView.scrollX.store(scrollX);
      g.mapView.scrollY.store(scrollY);
      // 30000 lies beyond the picture both ways, so the clamp has to come before the read. The
      // rows are then read for the final scroll, and the drawing uses those rows.
      ClampScroll();
      ReadVisibleRows();
      RenderMapView();
      EXPECT_EQ(CompareBlocks(picture, block), "") << scrollX << ", " << scrollY;
    }
    EXPECT_EQ(hui.ProgressBoxes().size(), boxes) << "one build for each picture";
  }

  // Back to 25%: the picture itself is read again, as before.
  hui.Command(CMD_ZOOM_25);
  EXPECT_EQ(g.mapView.scale.load(), 4.0f);
  EXPECT_EQ(ViewReduction(), 1);
  EXPECT_EQ(ViewBitmapSize(), ViewFor(4.0f));
  EXPECT_EQ(hui.MenuChecked(CMD_ZOOM_25), std::optional<bool>(true));
  EXPECT_EQ(hui.MenuChecked(CMD_ZOOM_12), std::optional<bool>(false));
}

// Beyond 25% without a valid overview (the picture written since it was made) the picture
// does not open, rather than hold rows of the whole picture; with one, it opens at the level.
TEST_F(OverviewTest, BeyondTwentyFivePercentOnlyAValidOverviewOpens) {
  const std::u16string path = Put("pic.bmp", EncodeBmp(MakePicture(3000, 2000, 8)));
  // Set before opening, because the scale decides whether the picture or a level of its overview
  // is opened.
  g.mapView.scale.store(16.0f);
  EXPECT_EQ(OpenMapPicture(path.c_str()), 0);
  EXPECT_EQ(MapPictureMemoryBytes(), 0u);
  ASSERT_EQ(BuildOverview(path.c_str(), Always), OverviewResult::Built);
  ASSERT_EQ(OpenMapPicture(path.c_str()), 1);
  // 3000 halves to 1500, 750, 375 and 188, so the level of factor 16 is the last one of this
  // overview.
  EXPECT_EQ(ViewReduction(), 16);
  EXPECT_EQ(OpenPictureSize(), (PixelSize{3000, 2000}));
  EXPECT_TRUE(OpenPicturePath() == path);
  CloseMapPicture();
  fs::last_write_time(store.Path("pic.bmp"),
                      fs::file_time_type::clock::now() + std::chrono::seconds(10));
  EXPECT_EQ(OpenMapPicture(path.c_str()), 0);
  g.mapView.scale.store(4.0f);
  ASSERT_EQ(OpenMapPicture(path.c_str()), 1) << "25% reads the picture itself";
  EXPECT_EQ(ViewReduction(), 1);
}

// A tap at "Whole map" places the target on the picture pixel under the stylus, and the
// target is drawn where the tap was.
TEST_F(OverviewTest, ATapAtWholeMapPlacesTheTargetOnThePixelUnderIt) {
  const TestPicture picture = BlockPicture(20000, 3000, 8, 256);
  ShowNewPicture(Put("pic.bmp", EncodeBmp(picture)));
  const MapCalibration c = NorthUpCalibration({50, 19000, 9000}, {50, 60, 2900});
  g.mapDefinition.calibration = c;
  g.mapCalibrated.store(1);
  hui.Command(CMD_WHOLE_MAP);
  const float s = g.mapView.scale.load();
  // Makes sure that a level is shown; on the picture itself the test would not cover the overview.
  ASSERT_GT(ViewReduction(), 1);
  // At about 83.3 picture pixels per window pixel the 3000 rows fill some 36 window rows, so the
  // taps stay at y = 30 or above to land on the picture.
  for (const auto& [x, y] : {std::pair{150, 20}, std::pair{10, 5}, std::pair{230, 30}}) {
    hui.Command(CMD_SET_TARGET);
    ASSERT_EQ(g.placingTarget.load(), 1);
    hui.StylusDown(x, y);
    hui.StylusUp(x, y);
    ASSERT_EQ(g.targetSet.load(), 1);
    // The picture pixel under the tap, to a position and back: where the target belongs.
    float longitude = 0, latitude = 0;
    // "Whole map" leaves the scroll at 0, so the tapped pixel is just the tap times the scale, cut
    // to an integer: x = 150 gives about 12500. The results are compared exactly, so the
    // arithmetic has to be the same float product.
    PixelToPosition(c, longitude, latitude, static_cast<int32_t>(static_cast<float>(x) * s),
                    static_cast<int32_t>(static_cast<float>(y) * s));
    EXPECT_EQ(g.targetLongitude.load(), longitude);
    EXPECT_EQ(g.targetLatitude.load(), latitude);
    int32_t px = 0, py = 0;
    // The way to a position and back rounds, so the expected pixel is taken from the same round
    // trip and not from the tap.
    PositionToPixel(c, longitude, latitude, px, py);
    EXPECT_EQ(g.targetPixel.x.load(), px) << x;
    EXPECT_EQ(g.targetPixel.y.load(), py) << y;
    EXPECT_EQ(hui.Pixel(PictureToWindow(g.targetPixel.x.load(), 0, s),
                        PictureToWindow(g.targetPixel.y.load(), 0, s)),
              TARGET_INNER_COLOUR);
    // One window pixel of play for that rounding and for the cut to whole picture pixels.
    EXPECT_LE(std::abs(PictureToWindow(g.targetPixel.x.load(), 0, s) - x), 1);
    EXPECT_LE(std::abs(PictureToWindow(g.targetPixel.y.load(), 0, s) - y), 1);
  }
}

}  // namespace
}  // namespace vm::test
