// Pictures of other formats made map pictures. Each source is made in the test with GDAL's
// own tools or ImageMagick; each BMP made is decoded by the program's BMP reader and compared
// pixel for pixel with GDAL's own colour-reduced rendering of the source (its palette, its
// exact colours, or the median cut and dithering computed here into a MEM dataset). Files GDAL
// cannot read, or reads only part of, are refused naming the file, and nothing is left beside
// it; 20000 x 20000 sources of one colour and of many (dithered) convert within a bound on
// the memory, and a cancel leaves no file.
#include "import/picture_convert.h"

#include <gdal.h>
#include <gdal_alg.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "maps/bmp_header.h"
#include "tests/test_support.h"

namespace vm::test {
namespace {

namespace fs = std::filesystem;
using Rgb = std::array<uint8_t, 3>;

struct Picture {
  int32_t width = 0, height = 0;
  std::vector<Rgb> pixels;  // top row first
};

void RunTool(const std::string& command) {
  ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

// The BMP as the program's picture reader lays it out, decoded to colours.
Picture ReadBmp(const std::string& path, int& bitCount) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  BmpLayout layout;
  const BmpRefusal refusal = DecodeBmpLayout(bytes.data(), bytes.size(), bytes.size(), layout);
  EXPECT_EQ(refusal, BmpRefusal::None) << path;
  Picture p;
  if (refusal != BmpRefusal::None) return p;
  EXPECT_EQ(layout.info.compression, 0u);
  bitCount = layout.bitCount;
  p.width = layout.width;
  p.height = layout.height;
  for (int32_t y = 0; y < layout.height; ++y) {
    const int32_t stored = layout.topDown ? y : layout.height - 1 - y;
    const uint8_t* row = bytes.data() + layout.rowsOffset + uint64_t(stored) * layout.stride;
    for (int32_t x = 0; x < layout.width; ++x) {
      int index = layout.bitCount == 8 ? row[x] : (x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15);
      EXPECT_LT(index, layout.colours) << path << " at " << x << "," << y;
      const uint8_t* e = bytes.data() + layout.paletteOffset + size_t(index) * PALETTE_ENTRY_SIZE;
      p.pixels.push_back({e[2], e[1], e[0]});
    }
  }
  return p;
}

std::vector<uint8_t> ReadBand(GDALRasterBandH band, int w, int h) {
  std::vector<uint8_t> v(size_t(w) * h);
  EXPECT_EQ(GDALRasterIO(band, GF_Read, 0, 0, w, h, v.data(), w, h, GDT_Byte, 0, 0), CE_None);
  return v;
}

// GDAL's rendering of the source in at most 256 colours: its palette; its own colours when
// there are at most 256; else GDALComputeMedianCutPCT and GDALDitherRGB2PCT into a MEM band.
Picture Reference(const std::string& path, bool& dithered) {
  GDALAllRegister();
  GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
  EXPECT_NE(ds, nullptr) << path;
  Picture p;
  if (ds == nullptr) return p;
  const int w = GDALGetRasterXSize(ds), h = GDALGetRasterYSize(ds);
  p.width = w;
  p.height = h;
  GDALRasterBandH first = GDALGetRasterBand(ds, 1);
  if (GDALGetRasterDataType(first) == GDT_UInt16) {
    // 16-bit samples: GDAL's own scaling to 8 bits, by gdal_translate, first.
    GDALClose(ds);
    const std::string eight = path + ".8bit.tif";
    RunTool("gdal_translate -q -ot Byte -scale 0 65535 0 255 " + path + " " + eight);
    Picture scaled = Reference(eight, dithered);
    fs::remove(eight);
    return scaled;
  }
  dithered = false;
  if (GDALColorTableH table = GDALGetRasterColorTable(first)) {
    for (uint8_t v : ReadBand(first, w, h)) {
      const GDALColorEntry* e = GDALGetColorEntry(table, v);
      p.pixels.push_back({uint8_t(e->c1), uint8_t(e->c2), uint8_t(e->c3)});
    }
    GDALClose(ds);
    return p;
  }
  const bool rgb = GDALGetRasterCount(ds) >= 3;
  GDALRasterBandH r = first, g = rgb ? GDALGetRasterBand(ds, 2) : first,
                  b = rgb ? GDALGetRasterBand(ds, 3) : first;
  const std::vector<uint8_t> rv = ReadBand(r, w, h), gv = ReadBand(g, w, h), bv = ReadBand(b, w, h);
  std::set<Rgb> colours;
  for (size_t i = 0; i < rv.size(); ++i) {
    p.pixels.push_back({rv[i], gv[i], bv[i]});
    colours.insert(p.pixels.back());
  }
  if (colours.size() > 256) {
    dithered = true;
    GDALColorTableH table = GDALCreateColorTable(GPI_RGB);
    EXPECT_EQ(GDALComputeMedianCutPCT(r, g, b, nullptr, 256, table, nullptr, nullptr), CE_None);
    GDALDatasetH mem = GDALCreate(GDALGetDriverByName("MEM"), "", w, h, 1, GDT_Byte, nullptr);
    GDALRasterBandH target = GDALGetRasterBand(mem, 1);
    EXPECT_EQ(GDALDitherRGB2PCT(r, g, b, target, table, nullptr, nullptr), CE_None);
    const std::vector<uint8_t> indices = ReadBand(target, w, h);
    for (size_t i = 0; i < indices.size(); ++i) {
      const GDALColorEntry* e = GDALGetColorEntry(table, indices[i]);
      p.pixels[i] = {uint8_t(e->c1), uint8_t(e->c2), uint8_t(e->c3)};
    }
    GDALClose(mem);
    GDALDestroyColorTable(table);
  }
  GDALClose(ds);
  return p;
}

// A picture of many colours, 8 bits a sample, written by GDAL as a PNG: smooth ramps and a
// pattern, so that the median cut and the dithering have work to do.
void MakeBase(const std::string& path, int w, int h) {
  GDALAllRegister();
  GDALDatasetH mem = GDALCreate(GDALGetDriverByName("MEM"), "", w, h, 3, GDT_Byte, nullptr);
  for (int band = 1; band <= 3; ++band) {
    std::vector<uint8_t> v(size_t(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        v[size_t(y) * w + x] = static_cast<uint8_t>(band == 1   ? x * 255 / (w - 1)
                                                    : band == 2 ? y * 255 / (h - 1)
                                                                : (x * y / 7 + (x ^ y)) & 0xFF);
    ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(mem, band), GF_Write, 0, 0, w, h, v.data(), w, h,
                           GDT_Byte, 0, 0),
              CE_None);
  }
  GDALDatasetH png = GDALCreateCopy(GDALGetDriverByName("PNG"), path.c_str(), mem, FALSE, nullptr,
                                    nullptr, nullptr);
  ASSERT_NE(png, nullptr);
  GDALClose(png);
  GDALClose(mem);
}

// Everything in the folder but the given names: what a conversion left behind.
std::vector<std::string> Others(const std::string& folder, const std::set<std::string>& known) {
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder))
    if (!known.count(entry.path().filename().string()))
      left.push_back(entry.path().filename().string());
  return left;
}

struct FormatCase {
  const char* name;
  const char* make;  // shell command; %s the base PNG, %o the source to make
  int bitCount;
  ColourReduction reduction;
  const char* driver;  // the GDAL driver it needs, or null
};

class ConvertFormatTest : public ::testing::TestWithParam<FormatCase> {};

std::string Fill(std::string command, const std::string& base, const std::string& out) {
  for (size_t at; (at = command.find("%s")) != std::string::npos;) command.replace(at, 2, base);
  for (size_t at; (at = command.find("%o")) != std::string::npos;) command.replace(at, 2, out);
  return command;
}

TEST_P(ConvertFormatTest, EqualsGdalsColourReducedRendering) {
  const FormatCase& c = GetParam();
  GDALAllRegister();
  if (c.driver != nullptr && GDALGetDriverByName(c.driver) == nullptr)
    GTEST_SKIP() << "this GDAL has no " << c.driver << " driver";
  TempStore store;
  const std::string base = store.Path("base.png");
  MakeBase(base, 97, 61);  // odd sizes: padded rows, a 4-bit row ending in half a byte
  const std::string source = store.Path(std::string("source-") + c.name);
  RunTool(Fill(c.make, base, source));

  const std::string bmp = store.Path("out.bmp");
  double last = -1;
  bool rising = true;
  const ConvertResult result = ConvertPictureToBmp(source, Utf8ToWide(bmp).c_str(), [&](double d) {
    rising = rising && d >= last && d <= 1.0;
    last = d;
    return true;
  });
  ASSERT_TRUE(result.ok()) << WideToUtf8(ConvertErrorText(result, source));
  EXPECT_TRUE(rising);
  EXPECT_EQ(last, 1.0);
  EXPECT_EQ(result.reduction, c.reduction);

  int bitCount = 0;
  const Picture made = ReadBmp(bmp, bitCount);
  bool dithered = false;
  const Picture expected = Reference(source, dithered);
  EXPECT_EQ(bitCount, c.bitCount);
  EXPECT_EQ(result.bitCount, c.bitCount);
  EXPECT_EQ(dithered, c.reduction == ColourReduction::Dithered);
  ASSERT_EQ(made.width, expected.width);
  ASSERT_EQ(made.height, expected.height);
  ASSERT_GE(made.width, 96);
  size_t differing = 0;
  for (size_t i = 0; i < made.pixels.size(); ++i)
    if (made.pixels[i] != expected.pixels[i]) ++differing;
  EXPECT_EQ(differing, 0u) << "of " << made.pixels.size() << " pixels";
  EXPECT_EQ(Others(store.root(), {"base.png", fs::path(source).filename().string(), "out.bmp",
                                  fs::path(source).filename().string() + ".aux.xml"}),
            std::vector<std::string>{});
}

const FormatCase FORMAT_CASES[] = {
    {"png-rgb.png", "cp %s %o", 8, ColourReduction::Dithered, nullptr},
    {"png-palette.png", "convert %s -colors 40 PNG8:%o", 8, ColourReduction::Palette, nullptr},
    {"png-palette16.png", "convert %s -colors 12 PNG8:%o", 4, ColourReduction::Palette, nullptr},
    {"png-few.png",
     "convert -size 97x61 xc:white -fill red -draw 'rectangle 5,5 40,30' -fill '#123456' "
     "-draw 'circle 60,30 70,40' +antialias -depth 8 PNG24:%o",
     4, ColourReduction::Exact, nullptr},
    {"png-grey16bit.png", "convert -size 97x61 gradient:black-white -colorspace Gray -depth 16 %o",
     8, ColourReduction::Exact, nullptr},
    {"jpeg.jpg", "gdal_translate -q -of JPEG %s %o", 8, ColourReduction::Dithered, nullptr},
    {"grey.jpg", "convert %s -colorspace Gray -depth 8 %o", 8, ColourReduction::Exact, nullptr},
    {"tiff-tiled.tif",
     "gdal_translate -q -of GTiff -co TILED=YES -co BLOCKXSIZE=16 -co BLOCKYSIZE=16 %s %o", 8,
     ColourReduction::Dithered, nullptr},
    {"gif.gif", "convert %s -colors 64 %o", 8, ColourReduction::Palette, nullptr},
    // GDAL reads RLE8 rows of an even width only.
    {"bmp-rle8.bmp", "convert %s -crop 96x61+0+0 -colors 100 -compress RLE BMP3:%o", 8,
     ColourReduction::Palette, nullptr},
    {"bmp-24.bmp", "gdal_translate -q -of BMP %s %o", 8, ColourReduction::Dithered, nullptr},
    {"webp.webp", "gdal_translate -q -of WEBP -co QUALITY=90 %s %o", 8, ColourReduction::Dithered,
     "WEBP"},
    {"jpeg2000.jp2", "gdal_translate -q -of JP2OpenJPEG %s %o", 8, ColourReduction::Dithered,
     "JP2OpenJPEG"},
};

INSTANTIATE_TEST_SUITE_P(Formats, ConvertFormatTest, ::testing::ValuesIn(FORMAT_CASES),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// ---- refusals ----

TEST(ConvertRefusalTest, BadFilesAreNamedAndLeaveNothing) {
  TempStore store;
  const std::string base = store.Path("base.png");
  MakeBase(base, 201, 150);
  std::ifstream in(base, std::ios::binary);
  const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), {});
  store.WriteBytes("cut.png", std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2));
  std::vector<uint8_t> noise(5000);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 131 + 7);
  store.WriteBytes("noise.png", noise);
  std::vector<uint8_t> damaged = png;  // the signature kept, the chunks after it broken
  for (size_t i = damaged.size() / 2; i < damaged.size(); i += 3) damaged[i] ^= 0x5A;
  store.WriteBytes("damaged.png", damaged);
  RunTool("gdal_translate -q -ot Float32 -of GTiff " + base + " " + store.Path("float.tif"));
  store.WriteBytes("empty.jpg", {});
  // GDAL's BMP reader refuses RLE8 rows of an odd width.
  RunTool("convert " + base + " -colors 50 -compress RLE BMP3:" + store.Path("rle-odd.bmp"));

  struct Case {
    const char* name;
    ConvertError error;
  } cases[] = {
      {"cut.png", ConvertError::ReadFailed},     {"noise.png", ConvertError::CannotOpen},
      {"damaged.png", ConvertError::ReadFailed}, {"float.tif", ConvertError::Unsupported},
      {"empty.jpg", ConvertError::CannotOpen},   {"missing.png", ConvertError::CannotOpen},
      {"rle-odd.bmp", ConvertError::CannotOpen},
  };
  for (const Case& c : cases) {
    const std::string source = store.Path(c.name);
    const ConvertResult result =
        ConvertPictureToBmp(source, Utf8ToWide(store.Path("out.bmp")).c_str(), {});
    EXPECT_EQ(result.error, c.error) << c.name;
    const std::string text = WideToUtf8(ConvertErrorText(result, source));
    EXPECT_NE(text.find(source), std::string::npos) << text;
    EXPECT_EQ(Others(store.root(), {"base.png", "cut.png", "noise.png", "damaged.png", "float.tif",
                                    "empty.jpg", "rle-odd.bmp"}),
              std::vector<std::string>{})
        << c.name;
  }
}

TEST(ConvertRefusalTest, AnOldBmpStaysWhenTheConversionFails) {
  TempStore store;
  store.WriteBytes("out.bmp", {'o', 'l', 'd'});
  store.WriteBytes("noise.png", std::vector<uint8_t>(300, 0x42));
  const ConvertResult result =
      ConvertPictureToBmp(store.Path("noise.png"), Utf8ToWide(store.Path("out.bmp")).c_str(), {});
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(store.ReadBytes("out.bmp"), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

// ---- large pictures and cancels ----

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// 20000 x 20000 of three bands (1.2 GB of samples), a sparse tiled GeoTIFF made in no time.
std::string MakeLarge(const TempStore& store) {
  const std::string path = store.Path("large.tif");
  RunTool(
      "gdal_create -of GTiff -outsize 20000 20000 -bands 3 -ot Byte -co TILED=YES "
      "-co SPARSE_OK=TRUE " +
      path);
  return path;
}

TEST(ConvertLargeTest, TwentyThousandSquareWithinBoundedMemory) {
  TempStore store;
  const std::string source = MakeLarge(store);
  const long before = PeakKilobytes();
  const ConvertResult result =
      ConvertPictureToBmp(source, Utf8ToWide(store.Path("large.bmp")).c_str(), {});
  ASSERT_TRUE(result.ok()) << WideToUtf8(ConvertErrorText(result, source));
  const long grownMb = (PeakKilobytes() - before) / 1024;
  // The picture's samples are 1144 MB and its BMP 191 MB; the strips and GDAL's block cache
  // (64 MB) are all that may be held.
  EXPECT_LT(grownMb, 160) << "peak memory grew by " << grownMb << " MB";
  EXPECT_EQ(result.bitCount, 4);
  EXPECT_EQ(fs::file_size(store.Path("large.bmp")), 54u + 4u + 10000ull * 20000ull);
  // The top-left and bottom-right bytes: the single colour, index 0.
  std::ifstream in(store.Path("large.bmp"), std::ios::binary);
  in.seekg(58);
  EXPECT_EQ(in.get(), 0);
  in.seekg(-1, std::ios::end);
  EXPECT_EQ(in.get(), 0);
}

TEST(ConvertLargeTest, CancelMidWayLeavesNoFile) {
  TempStore store;
  const std::string source = MakeLarge(store);
  double cancelledAt = -1;
  const ConvertResult result =
      ConvertPictureToBmp(source, Utf8ToWide(store.Path("large.bmp")).c_str(), [&](double d) {
        if (d < 0.5) return true;
        if (cancelledAt < 0) cancelledAt = d;
        return false;
      });
  EXPECT_EQ(result.error, ConvertError::Cancelled);
  EXPECT_GE(cancelledAt, 0.5);
  EXPECT_LT(cancelledAt, 0.9);  // in the writing, well before the end
  EXPECT_EQ(Others(store.root(), {"large.tif"}), std::vector<std::string>{});
}

// 20000 x 20000 of many colours: a VRT mosaic of 20 x 20 copies of one tile, converted by
// vellomap-import in a process of its own whose peak memory is measured. (AddressSanitizer's
// quarantine of freed blocks is held small there, so that GDAL's recycled blocks do not
// count as held.)
TEST(ConvertLargeTest, DitheredTwentyThousandSquareWithinBoundedMemory) {
  TempStore store;
  MakeBase(store.Path("tile.png"), 1000, 1000);
  RunTool("gdal_translate -q -of GTiff " + store.Path("tile.png") + " " + store.Path("tile.tif"));
  std::string vrt = "<VRTDataset rasterXSize=\"20000\" rasterYSize=\"20000\">\n";
  for (int band = 1; band <= 3; ++band) {
    vrt += "<VRTRasterBand dataType=\"Byte\" band=\"" + std::to_string(band) + "\">\n";
    for (int i = 0; i < 20; ++i)
      for (int j = 0; j < 20; ++j)
        vrt +=
            "<SimpleSource><SourceFilename relativeToVRT=\"1\">tile.tif</SourceFilename>"
            "<SourceBand>" +
            std::to_string(band) +
            "</SourceBand><SrcRect xOff=\"0\" yOff=\"0\" xSize=\"1000\" ySize=\"1000\"/>"
            "<DstRect xOff=\"" +
            std::to_string(i * 1000) + "\" yOff=\"" + std::to_string(j * 1000) +
            "\" xSize=\"1000\" ySize=\"1000\"/></SimpleSource>\n";
    vrt += "</VRTRasterBand>\n";
  }
  vrt += "</VRTDataset>\n";
  store.WriteBytes("mosaic.vrt", std::vector<uint8_t>(vrt.begin(), vrt.end()));

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const char* old = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(old ? old : "") + ":quarantine_size_mb=8";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
    const std::string source = store.Path("mosaic.vrt");
    execl(VELLOMAP_IMPORT_TOOL, VELLOMAP_IMPORT_TOOL, source.c_str(), "--out", store.root().c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  ASSERT_EQ(wait4(child, &status, 0, &usage), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The samples are 1144 MB, the BMP 381 MB.
  EXPECT_LT(usage.ru_maxrss / 1024, 200) << "peak " << usage.ru_maxrss / 1024 << " MB";
  // 256 colours at 8 bits: the median cut's palette.
  EXPECT_EQ(fs::file_size(store.Path("mosaic.bmp")), 54u + 1024u + 20000ull * 20000ull);
}

TEST(ConvertCancelTest, CancelDuringTheDitheringLeavesNoFile) {
  TempStore store;
  const std::string source = store.Path("base.png");
  MakeBase(source, 600, 500);
  bool asked = false;
  const ConvertResult result =
      ConvertPictureToBmp(source, Utf8ToWide(store.Path("out.bmp")).c_str(), [&](double d) {
        asked = asked || d > 0.7;
        return d <= 0.7;
      });
  EXPECT_TRUE(asked);
  EXPECT_EQ(result.error, ConvertError::Cancelled);
  EXPECT_EQ(Others(store.root(), {"base.png"}), std::vector<std::string>{});
}

}  // namespace
}  // namespace vm::test
