#include "import/picture_convert.h"

#include <gdal_alg.h>
#include <gdal_priv.h>
#include <gdal_utils.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/bytes.h"
#include "import/gdal_support.h"
#include "maps/bmp_header.h"
#include "platform/files.h"

namespace vm {

namespace {

// Bytes of one band read per strip: a few megabytes, so that a strip is a handful of GDAL
// calls for any picture and the memory stays far below that of the picture.
constexpr size_t STRIP_BYTES = 4u * 1024 * 1024;

// The BMP's resolution, 72 dots per inch: no meaning for a map, but some viewers want one.
constexpr int32_t PIXELS_PER_METRE = 2835;

// Where the progress of each stage lies in the whole, 0 to 1.
constexpr double SCAN_END = 0.3;         // counting the colours
constexpr double MEDIAN_CUT_END = 0.55;  // the median cut, for a dithered picture

using Rgb = std::array<uint8_t, 3>;

uint32_t Pack(uint8_t r, uint8_t g, uint8_t b) {
  return (uint32_t{r} << 16) | (uint32_t{g} << 8) | uint32_t{b};
}

// The progress of one stage, from `from` to `to` of the whole; remembers a cancel.
struct Stage {
  const ConvertProgress* progress = nullptr;
  double from = 0, to = 1;
  bool cancelled = false;
  bool Report(double done) {
    if (cancelled) return false;
    if (*progress && !(*progress)(from + (to - from) * std::clamp(done, 0.0, 1.0)))
      cancelled = true;
    return !cancelled;
  }
};

int CPL_STDCALL GdalStageProgress(double done, const char*, void* stage) {
  return static_cast<Stage*>(stage)->Report(done) ? TRUE : FALSE;
}

// The BMP being written: headers first, then each row at its place (bottom row first in the
// file), into the temporary of a ReplacingFile.
class BmpWriter {
 public:
  bool Begin(const WChar* target, int32_t width, int32_t height, const std::vector<Rgb>& palette) {
    width_ = width;
    height_ = height;
    bitCount_ = palette.size() <= 16 ? 4 : 8;
    const uint64_t rowBits = uint64_t(width) * uint64_t(bitCount_);
    stride_ = ((rowBits + 31) / 32) * 4;
    const uint64_t rowsOffset = BMP_HEAD_SIZE + palette.size() * PALETTE_ENTRY_SIZE;
    const uint64_t imageSize = stride_ * uint64_t(height);
    rowsOffset_ = rowsOffset;
    std::vector<uint8_t> head(rowsOffset, 0);
    uint8_t* h = head.data();
    h[0] = 'B';
    h[1] = 'M';
    PutLeU32(h + 2, static_cast<uint32_t>(rowsOffset + imageSize));
    PutLeU32(h + 10, static_cast<uint32_t>(rowsOffset));
    uint8_t* info = h + BMP_FILE_HEADER_SIZE;
    PutLeU32(info + 0, BMP_INFO_HEADER_SIZE);
    PutLeS32(info + 4, width);
    PutLeS32(info + 8, height);  // positive: bottom-up
    PutLeU16(info + 12, 1);
    PutLeU16(info + 14, static_cast<uint16_t>(bitCount_));
    PutLeU32(info + 16, 0);  // no compression
    PutLeU32(info + 20, static_cast<uint32_t>(imageSize));
    PutLeS32(info + 24, PIXELS_PER_METRE);
    PutLeS32(info + 28, PIXELS_PER_METRE);
    PutLeU32(info + 32, static_cast<uint32_t>(palette.size()));
    PutLeU32(info + 36, 0);
    uint8_t* entry = h + BMP_HEAD_SIZE;
    for (const Rgb& c : palette) {
      entry[0] = c[2];
      entry[1] = c[1];
      entry[2] = c[0];
      entry += PALETTE_ENTRY_SIZE;
    }
    row_.assign(stride_, 0);
    return file_.Begin(target) && file_.WriteAt(0, head.data(), head.size());
  }

  // Row `y` (0 the top) of palette indices, one byte each.
  bool WriteRow(int32_t y, const uint8_t* indices) {
    if (y < 0 || y >= height_) return false;
    if (bitCount_ == 8) {
      std::copy(indices, indices + width_, row_.begin());
    } else {
      for (int32_t x = 0; x < width_; x += 2) {
        const uint8_t right = x + 1 < width_ ? indices[x + 1] & 0x0F : 0;
        row_[x / 2] = static_cast<uint8_t>(((indices[x] & 0x0F) << 4) | right);
      }
    }
    const uint64_t offset = rowsOffset_ + uint64_t(height_ - 1 - y) * stride_;
    return file_.WriteAt(static_cast<int64_t>(offset), row_.data(), row_.size());
  }

  bool Commit() { return file_.Commit(); }
  int bitCount() const { return bitCount_; }

 private:
  ReplacingFile file_;
  int32_t width_ = 0, height_ = 0;
  int bitCount_ = 8;
  uint64_t stride_ = 0, rowsOffset_ = 0;
  std::vector<uint8_t> row_;
};

// The target band of the dithering: each row GDAL writes goes straight into the BMP, past
// GDAL's block cache, so that nothing of the picture is held.
class BmpRowsBand final : public GDALRasterBand {
 public:
  BmpRowsBand(BmpWriter& writer, int width, int height) : writer_(writer) {
    nRasterXSize = width;
    nRasterYSize = height;
    nBlockXSize = width;
    nBlockYSize = 1;
    eDataType = GDT_Byte;
    eAccess = GA_Update;
  }
  bool failed() const { return failed_; }

 protected:
  CPLErr IReadBlock(int, int, void*) override { return CE_Failure; }
  CPLErr IWriteBlock(int, int row, void* data) override {
    return Write(row, static_cast<const uint8_t*>(data));
  }
  CPLErr IRasterIO(GDALRWFlag flag, int x, int y, int width, int height, void* data,
                   int bufferWidth, int bufferHeight, GDALDataType type, GSpacing pixelSpace,
                   GSpacing lineSpace, GDALRasterIOExtraArg*) override {
    if (flag != GF_Write || x != 0 || width != nRasterXSize || bufferWidth != width ||
        bufferHeight != height || type != GDT_Byte || pixelSpace != 1)
      return CE_Failure;
    const uint8_t* rows = static_cast<const uint8_t*>(data);
    for (int i = 0; i < height; ++i)
      if (Write(y + i, rows + i * lineSpace) != CE_None) return CE_Failure;
    return CE_None;
  }

 private:
  CPLErr Write(int row, const uint8_t* data) {
    if (!writer_.WriteRow(row, data)) failed_ = true;
    return failed_ ? CE_Failure : CE_None;
  }
  BmpWriter& writer_;
  bool failed_ = false;
};

// The source's bands as the conversion reads them: the first band with its palette, the
// first band as grey, or the first three as red, green and blue.
struct SourceBands {
  ColourReduction reduction = ColourReduction::Exact;
  GDALRasterBandH red = nullptr, green = nullptr, blue = nullptr;  // all three one band for grey
  std::vector<Rgb> palette;  // the source's own, for ColourReduction::Palette
};

ConvertError ChooseBands(GDALDatasetH dataset, SourceBands& bands) {
  const int count = GDALGetRasterCount(dataset);
  if (count < 1) return ConvertError::Unsupported;
  GDALRasterBandH first = GDALGetRasterBand(dataset, 1);
  GDALColorTableH table = GDALGetRasterColorTable(first);
  for (int i = 1; i <= std::min(count, 3); ++i)
    if (GDALGetRasterDataType(GDALGetRasterBand(dataset, i)) != GDT_Byte)
      return ConvertError::Unsupported;
  if (table != nullptr) {
    if (GDALGetPaletteInterpretation(table) != GPI_RGB) return ConvertError::Unsupported;
    const int entries = std::min(GDALGetColorEntryCount(table), MAX_PALETTE_ENTRIES);
    if (entries < 1) return ConvertError::Unsupported;
    for (int i = 0; i < entries; ++i) {
      const GDALColorEntry* e = GDALGetColorEntry(table, i);
      bands.palette.push_back(
          {static_cast<uint8_t>(e->c1), static_cast<uint8_t>(e->c2), static_cast<uint8_t>(e->c3)});
    }
    bands.reduction = ColourReduction::Palette;
    bands.red = bands.green = bands.blue = first;
    return ConvertError::None;
  }
  bands.red = first;
  if (count >= 3) {
    bands.green = GDALGetRasterBand(dataset, 2);
    bands.blue = GDALGetRasterBand(dataset, 3);
  } else {
    bands.green = bands.blue = first;
  }
  return ConvertError::None;
}

// Reads the picture in strips of rows, top to bottom, and calls `each(y, red, green, blue)`
// for every row (for a single band all three point at the same row). False when a read
// failed or `stage` was cancelled.
template <typename Each>
bool ForEachRow(const SourceBands& bands, int32_t width, int32_t height, Stage& stage, Each each) {
  const bool single = bands.red == bands.green && bands.red == bands.blue;
  const int32_t stripRows =
      static_cast<int32_t>(std::clamp<size_t>(STRIP_BYTES / size_t(width), 1, size_t(height)));
  const size_t stripBytes = size_t(width) * size_t(stripRows);
  std::vector<uint8_t> red(stripBytes), green(single ? 0 : stripBytes),
      blue(single ? 0 : stripBytes);
  for (int32_t top = 0; top < height; top += stripRows) {
    const int32_t rows = std::min(stripRows, height - top);
    const auto read = [&](GDALRasterBandH band, std::vector<uint8_t>& into) {
      return GDALRasterIO(band, GF_Read, 0, top, width, rows, into.data(), width, rows, GDT_Byte, 0,
                          0) == CE_None;
    };
    if (!read(bands.red, red)) return false;
    if (!single && (!read(bands.green, green) || !read(bands.blue, blue))) return false;
    for (int32_t i = 0; i < rows; ++i) {
      const size_t at = size_t(i) * size_t(width);
      const uint8_t* r = red.data() + at;
      if (!each(top + i, r, single ? r : green.data() + at, single ? r : blue.data() + at))
        return false;
    }
    if (!stage.Report(double(top + rows) / double(height))) return false;
  }
  return true;
}

// Whether the source's colour bands hold 16-bit samples, without a palette.
bool NeedsEightBits(GDALDatasetH dataset) {
  const int count = GDALGetRasterCount(dataset);
  if (count < 1 || GDALGetRasterColorTable(GDALGetRasterBand(dataset, 1)) != nullptr) return false;
  for (int i = 1; i <= std::min(count, 3); ++i)
    if (GDALGetRasterDataType(GDALGetRasterBand(dataset, i)) != GDT_UInt16) return false;
  return true;
}

// The source's first three bands (or its first) scaled from 16 to 8 bits, as a virtual
// dataset that reads through to the source.
GdalDataset EightBitView(GDALDatasetH dataset) {
  CPLStringList arguments;
  for (const char* a : {"-of", "VRT", "-ot", "Byte", "-scale", "0", "65535", "0", "255"})
    arguments.AddString(a);
  const int bands = GDALGetRasterCount(dataset) >= 3 ? 3 : 1;
  for (int i = 1; i <= bands; ++i) {
    arguments.AddString("-b");
    arguments.AddString(std::to_string(i).c_str());
  }
  GDALTranslateOptions* options = GDALTranslateOptionsNew(arguments.List(), nullptr);
  if (options == nullptr) return nullptr;
  GdalDataset view(GDALTranslate("", dataset, options, nullptr));
  GDALTranslateOptionsFree(options);
  return view;
}

}  // namespace

ConvertResult ConvertPictureToBmp(const std::string& source, const WChar* target,
                                  const ConvertProgress& progress) {
  ConvertResult result;
  GdalQuietErrors quiet;
  GdalDataset opened = OpenRaster(source);
  if (!opened) {
    result.error = ConvertError::CannotOpen;
    result.detail = quiet.LastMessage();
    return result;
  }
  // 16-bit samples (a PNG or TIFF of 48-bit colour) are read through a virtual dataset that
  // scales them to 8 bits as GDAL reads each strip.
  // The view reads through to the source: it is closed first.
  GdalDataset view;
  if (NeedsEightBits(opened.get())) {
    view = EightBitView(opened.get());
    if (!view) {
      result.error = ConvertError::Unsupported;
      return result;
    }
  }
  GDALDatasetH dataset = view ? view.get() : opened.get();
  const int32_t width = GDALGetRasterXSize(dataset);
  const int32_t height = GDALGetRasterYSize(dataset);
  result.width = width;
  result.height = height;
  SourceBands bands;
  result.error = width < 1 || height < 1 ? ConvertError::Unsupported : ChooseBands(dataset, bands);
  if (!result.ok()) return result;
  const uint64_t stride8 = ((uint64_t(width) * 8 + 31) / 32) * 4;
  if (stride8 * uint64_t(height) + BMP_HEAD_SIZE + 1024 > PICTURE_MAX_BMP_BYTES) {
    result.error = ConvertError::TooLarge;
    return result;
  }

  Stage scan{&progress, 0, SCAN_END};
  const auto readFailed = [&](const Stage& stage) {
    result.error = stage.cancelled ? ConvertError::Cancelled : ConvertError::ReadFailed;
    result.detail = stage.cancelled ? "" : quiet.LastMessage();
    return result;
  };

  // The colours: the source's palette, or the colours it holds when there are at most 256
  // of them (found in a first reading that stops at the 257th), sorted.
  std::vector<Rgb> palette = bands.palette;
  std::unordered_map<uint32_t, uint8_t> exactIndex;
  if (bands.reduction != ColourReduction::Palette) {
    std::unordered_set<uint32_t> seen;
    uint32_t last = 0xFFFFFFFFu;
    bool many = false;
    const bool read =
        ForEachRow(bands, width, height, scan,
                   [&](int32_t, const uint8_t* r, const uint8_t* g, const uint8_t* b) {
                     for (int32_t x = 0; x < width; ++x) {
                       const uint32_t c = Pack(r[x], g[x], b[x]);
                       if (c == last) continue;
                       last = c;
                       seen.insert(c);
                       if (seen.size() > size_t(MAX_PALETTE_ENTRIES)) {
                         many = true;
                         return false;
                       }
                     }
                     return true;
                   });
    if (!read && !many) return readFailed(scan);
    if (many) {
      bands.reduction = ColourReduction::Dithered;
    } else {
      std::vector<uint32_t> sorted(seen.begin(), seen.end());
      std::sort(sorted.begin(), sorted.end());
      for (size_t i = 0; i < sorted.size(); ++i) {
        exactIndex[sorted[i]] = static_cast<uint8_t>(i);
        palette.push_back({static_cast<uint8_t>(sorted[i] >> 16),
                           static_cast<uint8_t>(sorted[i] >> 8), static_cast<uint8_t>(sorted[i])});
      }
    }
  }
  result.reduction = bands.reduction;

  BmpWriter writer;
  if (bands.reduction == ColourReduction::Dithered) {
    Stage cut{&progress, SCAN_END, MEDIAN_CUT_END};
    GDALColorTableH table = GDALCreateColorTable(GPI_RGB);
    const auto tableGone = [&] { GDALDestroyColorTable(table); };
    if (GDALComputeMedianCutPCT(bands.red, bands.green, bands.blue, nullptr, MAX_PALETTE_ENTRIES,
                                table, GdalStageProgress, &cut) != CE_None) {
      tableGone();
      return readFailed(cut);
    }
    palette.clear();
    for (int i = 0; i < GDALGetColorEntryCount(table); ++i) {
      const GDALColorEntry* e = GDALGetColorEntry(table, i);
      palette.push_back(
          {static_cast<uint8_t>(e->c1), static_cast<uint8_t>(e->c2), static_cast<uint8_t>(e->c3)});
    }
    // At least 17 entries: the median cut of more than 256 colours into 256 boxes, always
    // written at 8 bits like the reference rendering of the same calls.
    while (palette.size() <= 16) palette.push_back({0, 0, 0});
    if (!writer.Begin(target, width, height, palette)) {
      tableGone();
      result.error = ConvertError::WriteFailed;
      return result;
    }
    Stage dither{&progress, MEDIAN_CUT_END, 1.0};
    BmpRowsBand rows(writer, width, height);
    const int dithered =
        GDALDitherRGB2PCT(bands.red, bands.green, bands.blue, GDALRasterBand::ToHandle(&rows),
                          table, GdalStageProgress, &dither);
    tableGone();
    if (rows.failed()) {
      result.error = ConvertError::WriteFailed;
      return result;
    }
    if (dithered != CE_None) return readFailed(dither);
  } else {
    if (!writer.Begin(target, width, height, palette)) {
      result.error = ConvertError::WriteFailed;
      return result;
    }
    Stage write{&progress, bands.reduction == ColourReduction::Palette ? 0.0 : SCAN_END, 1.0};
    std::vector<uint8_t> indices(static_cast<size_t>(width));
    const uint8_t highest = static_cast<uint8_t>(palette.size() - 1);
    bool writeFailed = false;
    const bool read =
        ForEachRow(bands, width, height, write,
                   [&](int32_t y, const uint8_t* r, const uint8_t* g, const uint8_t* b) {
                     if (bands.reduction == ColourReduction::Palette) {
                       // An index beyond a short palette shows its last colour, as the picture
                       // reader shows it.
                       for (int32_t x = 0; x < width; ++x) indices[x] = std::min(r[x], highest);
                     } else {
                       uint32_t last = 0xFFFFFFFFu;
                       uint8_t lastIndex = 0;
                       for (int32_t x = 0; x < width; ++x) {
                         const uint32_t c = Pack(r[x], g[x], b[x]);
                         if (c != last) {
                           const auto found = exactIndex.find(c);
                           // A colour the first reading did not see: the file changed meanwhile.
                           if (found == exactIndex.end()) return false;
                           last = c;
                           lastIndex = found->second;
                         }
                         indices[x] = lastIndex;
                       }
                     }
                     writeFailed = !writer.WriteRow(y, indices.data());
                     return !writeFailed;
                   });
    if (writeFailed) {
      result.error = ConvertError::WriteFailed;
      return result;
    }
    if (!read) return readFailed(write);
  }
  if (!writer.Commit()) {
    result.error = ConvertError::WriteFailed;
    return result;
  }
  result.bitCount = writer.bitCount();
  result.colours = static_cast<int>(palette.size());
  return result;
}

std::u16string ConvertErrorText(const ConvertResult& result, const std::string& source) {
  std::string text;
  switch (result.error) {
    case ConvertError::None:
      return {};
    case ConvertError::CannotOpen:
      text = "Cannot read the picture " + source;
      break;
    case ConvertError::Unsupported:
      text = "Cannot convert the picture " + source +
             ": only pictures of 8-bit samples (a palette, grey, or red, green and blue) are "
             "converted";
      break;
    case ConvertError::TooLarge:
      text = "The picture " + source + " is too large for a BMP";
      break;
    case ConvertError::ReadFailed:
      text = "The picture " + source + " is damaged or cut short";
      break;
    case ConvertError::WriteFailed:
      text = "The BMP of " + source + " could not be written";
      break;
    case ConvertError::Cancelled:
      text = "The conversion of " + source + " was cancelled";
      break;
  }
  if (!result.detail.empty()) text += " (" + result.detail + ")";
  return Utf8ToWide(text);
}

std::string ReadableRasterFormats() {
  PrepareGdal();
  std::string names;
  for (int i = 0; i < GDALGetDriverCount(); ++i) {
    GDALDriverH driver = GDALGetDriver(i);
    if (GDALGetMetadataItem(driver, GDAL_DCAP_RASTER, nullptr) == nullptr) continue;
    if (!names.empty()) names += ", ";
    names += GDALGetDriverShortName(driver);
  }
  return names;
}

}  // namespace vm
