// The BMP Suite (tests/data/bmpsuite): every 16- and 256-colour uncompressed picture
// of g/ and q/ is shown as its reference rendering shows it, or refused with a message; every
// other file, all of b/ but pal8badindex included, is refused with a message titled
// "Load error". And the
// same pictures written again by an independent program (ImageMagick, as BMP3 and as its
// default BMP with a 124-byte header) are shown exactly as that program decodes them.
//
// The reference PNGs and ImageMagick's decodings are read through ImageMagick's convert,
// as PPM; the comparisons are skipped on a machine without it (the refusals are not).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "maps/map_picture.h"
#include "maps/map_render.h"
#include "tests/maps/map_test_support.h"

namespace vm::test {
namespace {

const std::string kSuite = std::string(VELLOMAP_TEST_DATA_DIR) + "/bmpsuite/";

// Every .bmp of g/, q/ and b/, as "g/pal8.bmp".
std::vector<std::string> SuiteFiles() {
  std::vector<std::string> files;
  for (const char* dir : {"g", "q", "b"}) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(kSuite + dir, ec))
      if (entry.path().extension() == ".bmp")
        files.push_back(std::string(dir) + "/" + entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// pal8badindex has no reference rendering: some of its pixels use indices beyond its 101
// palette entries. It is shown all the same, such a pixel in the palette's last colour, and
// compared with a decoding of its own rows and palette by that rule.
const std::string kOwnPaletteClamped = "=own palette, clamped";

// The files that are shown, with the reference rendering they must match. The variants of
// pal8 (other header forms, top-down, a gap before the rows) show the very picture of
// reference/pal8.png; pal8nonsquare has no plain reference and is compared with
// ImageMagick's own decoding of it.
const std::map<std::string, std::string> kShown = {
    {"g/pal4.bmp", "pal4.png"},
    {"g/pal4gs.bmp", "pal4gs.png"},
    {"g/pal8-0.bmp", "pal8.png"},
    {"g/pal8.bmp", "pal8.png"},
    {"g/pal8gs.bmp", "pal8gs.png"},
    {"g/pal8nonsquare.bmp", ""},
    {"g/pal8topdown.bmp", "pal8.png"},
    {"g/pal8v4.bmp", "pal8.png"},
    {"g/pal8v5.bmp", "pal8.png"},
    {"g/pal8w124.bmp", "pal8w124.png"},
    {"g/pal8w125.bmp", "pal8w125.png"},
    {"g/pal8w126.bmp", "pal8w126.png"},
    {"q/pal8offs.bmp", "pal8.png"},
    {"q/pal8os2v2.bmp", "pal8.png"},
    {"q/pal8os2v2-sz.bmp", "pal8.png"},
    {"q/pal8os2v2-40sz.bmp", "pal8.png"},
    {"b/pal8badindex.bmp", kOwnPaletteClamped},
};

// Why the palette pictures that are not shown are refused; every other file gets some
// "Load error" message.
const std::map<std::string, std::u16string> kRefusedBecause = {
    {"g/pal4rle.bmp", u"Picture must not be compressed"},
    {"g/pal8rle.bmp", u"Picture must not be compressed"},
    {"g/pal8os2.bmp", u"Picture header not supported (OS/2 bitmap)"},
    {"g/pal1.bmp", u"Picture must be 256 or 16 colors"},
    {"g/rgb24.bmp", u"Picture must be 256 or 16 colors"},
    {"q/pal8os2-hs.bmp", u"Picture header not supported (OS/2 bitmap)"},
    {"q/pal8os2-sz.bmp", u"Picture header not supported (OS/2 bitmap)"},
    {"q/pal8os2sp.bmp", u"Picture header not supported (OS/2 bitmap)"},
    {"q/pal8os2v2-16.bmp", u"Picture header not supported (OS/2 bitmap)"},
    {"q/pal8oversizepal.bmp", u"Picture has more colors than its depth allows"},
    {"q/pal8rlecut.bmp", u"Picture must not be compressed"},
    {"q/pal8rletrns.bmp", u"Picture must not be compressed"},
    {"q/pal2.bmp", u"Picture must be 256 or 16 colors"},
    {"b/badpalettesize.bmp", u"Picture has more colors than its depth allows"},
    {"b/badrle.bmp", u"Picture must not be compressed"},
    {"b/badrle4.bmp", u"Picture must not be compressed"},
    {"b/rletopdown.bmp", u"Picture must not be compressed"},
    {"b/badbitcount.bmp", u"Picture must be 256 or 16 colors"},
    {"b/reallybig.bmp", u"Picture must be 256 or 16 colors"},
};

struct RgbImage {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  Colour At(int32_t x, int32_t y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return static_cast<Colour>(p[0]) | (static_cast<Colour>(p[1]) << 8) |
           (static_cast<Colour>(p[2]) << 16);
  }
};

// An uncompressed bottom-up 8-bit picture decoded from its own bytes, an index beyond the
// declared palette taking the palette's last colour.
std::optional<RgbImage> DecodeClampedPalette(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
  };
  if (b.size() < 54) return std::nullopt;
  RgbImage image;
  image.width = static_cast<int32_t>(u32(18));
  image.height = static_cast<int32_t>(u32(22));
  const uint32_t colours = u32(46) == 0 ? 256 : u32(46);
  const size_t paletteAt = 14 + u32(14), rowsAt = u32(10);
  const size_t stride = (static_cast<size_t>(image.width) + 3) / 4 * 4;
  if (u32(28) != 8 || image.width <= 0 || image.height <= 0 || colours == 0 ||
      rowsAt + stride * static_cast<size_t>(image.height) > b.size())
    return std::nullopt;
  image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x) {
      const uint32_t index = std::min<uint32_t>(
          b[rowsAt + static_cast<size_t>(image.height - 1 - y) * stride + x], colours - 1);
      uint8_t* rgb = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
      rgb[0] = b[paletteAt + 4 * index + 2];
      rgb[1] = b[paletteAt + 4 * index + 1];
      rgb[2] = b[paletteAt + 4 * index];
    }
  return image;
}

bool HaveConvert() { return std::system("command -v convert >/dev/null 2>&1") == 0; }

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

bool RunConvert(const std::string& arguments) {
  return std::system(("convert " + arguments + " 2>/dev/null").c_str()) == 0;
}

// Reads a binary PPM (P6, maxval 255).
std::optional<RgbImage> ReadPpm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  in >> magic;
  if (magic != "P6") return std::nullopt;
  int values[3];
  for (int& v : values) {
    in >> std::ws;
    while (in.peek() == '#') {
      std::string comment;
      std::getline(in, comment);
      in >> std::ws;
    }
    in >> v;
  }
  in.get();
  if (values[2] != 255 || values[0] <= 0 || values[1] <= 0) return std::nullopt;
  RgbImage image;
  image.width = values[0];
  image.height = values[1];
  image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
  in.read(reinterpret_cast<char*>(image.rgb.data()),
          static_cast<std::streamsize>(image.rgb.size()));
  if (!in) return std::nullopt;
  return image;
}

// ImageMagick's decoding of any picture it reads.
std::optional<RgbImage> DecodeWithConvert(const std::string& picture, const std::string& ppm) {
  if (!RunConvert(Quoted(picture) + " -depth 8 " + Quoted("ppm:" + ppm))) return std::nullopt;
  return ReadPpm(ppm);
}

class BmpSuiteTest : public MapWindowTest {
 protected:
  // Shows the picture at 100% from the top-left corner; 1 when it opened.
  int Show(const std::string& hostPath) {
    g.mapView.scale.store(1.0f);
    if (OpenMapPicture(Utf8ToWide(hostPath).c_str()) != 1) return 0;
    EXPECT_EQ(ReadVisibleRows(), 1);
    g.mapLoaded.store(1);
    RenderMapView();
    return 1;
  }

  // The window's top-left corner against `image`, as a failure message (empty: all equal).
  std::string CompareWith(const RgbImage& image) {
    if (OpenPictureSize() != (PixelSize{image.width, image.height}))
      return "picture size differs from the reference";
    for (int32_t y = 0; y < std::min(image.height, MAP_HEIGHT); ++y)
      for (int32_t x = 0; x < std::min(image.width, WINDOW_WIDTH); ++x)
        if (hui.Pixel(x, y) != image.At(x, y)) {
          char text[100];
          std::snprintf(text, sizeof text, "pixel (%d, %d): 0x%06X, reference 0x%06X", x, y,
                        hui.Pixel(x, y), image.At(x, y));
          return text;
        }
    return {};
  }
};

class SuiteFile : public BmpSuiteTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(SuiteFile, ShownAsItsReferenceOrRefusedWithAMessage) {
  const std::string& name = GetParam();
  const auto shown = kShown.find(name);
  const int opened = Show(kSuite + name);
  if (shown == kShown.end()) {
    EXPECT_EQ(opened, 0) << name << " must be refused";
    const std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u) << name;
    EXPECT_EQ(boxes[0].caption, u"Load error");
    EXPECT_FALSE(boxes[0].text.empty());
    const auto because = kRefusedBecause.find(name);
    if (because != kRefusedBecause.end()) {
      EXPECT_EQ(boxes[0].text, because->second) << name;
    }
    EXPECT_FALSE(MapPictureOpen());
    EXPECT_EQ(MapPictureMemoryBytes(), 0u);
    return;
  }
  ASSERT_EQ(opened, 1) << name << " must be shown";
  EXPECT_TRUE(hui.MessageBoxes().empty());
  if (shown->second == kOwnPaletteClamped) {
    const std::optional<RgbImage> own = DecodeClampedPalette(kSuite + name);
    ASSERT_TRUE(own.has_value()) << name;
    EXPECT_EQ(CompareWith(*own), "") << name;
    return;
  }
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is needed to read the references";
  const std::string reference =
      shown->second.empty() ? kSuite + name : kSuite + "reference/" + shown->second;
  const std::optional<RgbImage> image = DecodeWithConvert(reference, store.Path("ref.ppm"));
  ASSERT_TRUE(image.has_value()) << reference;
  EXPECT_EQ(CompareWith(*image), "") << name;
}

INSTANTIATE_TEST_SUITE_P(BmpSuite, SuiteFile, ::testing::ValuesIn(SuiteFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string n = info.param;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

TEST(BmpSuiteFiles, AreThere) {
  const std::vector<std::string> files = SuiteFiles();
  EXPECT_GE(files.size(), 80u);
  for (const auto& [name, reference] : kShown)
    EXPECT_TRUE(std::find(files.begin(), files.end(), name) != files.end()) << name;
}

// The shown pictures written again by ImageMagick: as BMP3 (40-byte header) and as its
// default BMP (124-byte header), uncompressed. (ImageMagick itself refuses to read the two
// OS/2 files whose file header states a wrong size, so they are not among the sources.)
struct RewriteCase {
  std::string source;
  std::string format;
};
void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.format << " of " << c.source; }

std::vector<RewriteCase> RewriteCases() {
  std::vector<RewriteCase> cases;
  for (const auto& [name, reference] : kShown) {
    if (name == "q/pal8os2v2-sz.bmp" || name == "q/pal8os2v2-40sz.bmp") continue;
    // How another program shows an index beyond the palette is its own choice.
    if (reference == kOwnPaletteClamped) continue;
    for (const char* format : {"BMP3", "BMP"}) cases.push_back({name, format});
  }
  return cases;
}

class Rewritten : public BmpSuiteTest, public ::testing::WithParamInterface<RewriteCase> {};

TEST_P(Rewritten, MatchesImageMagicksOwnDecoding) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const RewriteCase& c = GetParam();
  const std::string written = store.Path("written.bmp");
  ASSERT_TRUE(RunConvert(Quoted(kSuite + c.source) + " -compress None " +
                         Quoted(c.format + ":" + written)));
  const std::optional<RgbImage> image = DecodeWithConvert(written, store.Path("im.ppm"));
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(Show(written), 1) << c.source << " as " << c.format;
  EXPECT_TRUE(hui.MessageBoxes().empty());
  EXPECT_EQ(CompareWith(*image), "") << c.source << " as " << c.format;
}

INSTANTIATE_TEST_SUITE_P(ImageMagick, Rewritten, ::testing::ValuesIn(RewriteCases()),
                         [](const ::testing::TestParamInfo<RewriteCase>& info) {
                           std::string n = info.param.format + "_" + info.param.source;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

}  // namespace
}  // namespace vm::test
