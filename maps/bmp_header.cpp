/*
 * Checks the head of a BMP file and works out where its palette and pixel rows lie, without
 * touching the pixels. DecodeBmpLayout takes the file's first bytes and its full size, decodes the
 * info header and either returns a refusal, which BmpRefusalText words for the user, or fills the
 * layout. FillColourTable then turns palette bytes, with the layout's colour count and depth, into
 * a table covering each possible pixel value.
 */
#include "maps/bmp_header.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/bytes.h"

namespace vm {

// Reads 40 bytes from `in` without a length check, so the caller must have made sure they are
// there.
BitmapInfo DecodeBitmapInfo(const uint8_t* in) {
  BitmapInfo info;
  info.headerSize = GetLeU32(in);
  info.width = GetLeS32(in + 4);
  info.height = GetLeS32(in + 8);
  info.planes = GetLeU16(in + 12);
  info.bitCount = GetLeU16(in + 14);
  info.compression = GetLeU32(in + 16);
  info.imageSize = GetLeU32(in + 20);
  info.xPixelsPerMetre = GetLeS32(in + 24);
  info.yPixelsPerMetre = GetLeS32(in + 28);
  info.coloursUsed = GetLeU32(in + 32);
  info.coloursImportant = GetLeU32(in + 36);
  return info;
}

// 0 means a depth without a palette here; DecodeBmpLayout accepts only 16 and 256, so a 1-bit
// picture is refused too.
int PaletteSize(const BitmapInfo& info) {
  switch (info.bitCount) {
    case 1:
      return 2;
    case 4:
      return 16;
    case 8:
      return 256;
    default:
      return 0;
  }
}

const WChar* BmpRefusalText(BmpRefusal refusal) {
  switch (refusal) {
    case BmpRefusal::None:
      return u"";
    case BmpRefusal::NotBmp:
      return u"Not a BMP picture";
    case BmpRefusal::ShortFile:
      return u"Picture file is too short";
    case BmpRefusal::HeaderNotSupported:
      return u"Picture header not supported (OS/2 bitmap)";
    case BmpRefusal::WrongDepth:
      return u"Picture must be 256 or 16 colors";
    case BmpRefusal::Compressed:
      return u"Picture must not be compressed";
    case BmpRefusal::BadSize:
      return u"Picture width or height not valid";
    case BmpRefusal::TooManyColours:
      return u"Picture has more colors than its depth allows";
  }
  return u"";
}

BmpRefusal DecodeBmpLayout(const uint8_t* bytes, size_t count, uint64_t fileSize,
                           BmpLayout& layout) {
  layout = BmpLayout{};
  // A file that does not start with "BM" is some other kind of file (a PNG named .bmp, say);
  // a file too short to tell is reported as short.
  if (count >= 2 && (bytes[0] != 'B' || bytes[1] != 'M')) return BmpRefusal::NotBmp;
  // The four extra bytes are the header's own size field, read next.
  if (count < BMP_FILE_HEADER_SIZE + 4 || fileSize < BMP_FILE_HEADER_SIZE + 4)
    return BmpRefusal::ShortFile;
  const uint32_t headerSize = GetLeU32(bytes + BMP_FILE_HEADER_SIZE);
  // Tested before the full length, so that a tiny file with the older, shorter header is reported
  // as unsupported, not as short.
  if (headerSize < BMP_INFO_HEADER_SIZE) return BmpRefusal::HeaderNotSupported;
  if (count < BMP_HEAD_SIZE || fileSize < BMP_HEAD_SIZE) return BmpRefusal::ShortFile;

  BitmapInfo info = DecodeBitmapInfo(bytes + BMP_FILE_HEADER_SIZE);
  const int paletteSize = PaletteSize(info);
  if (paletteSize != 256 && paletteSize != 16) return BmpRefusal::WrongDepth;
  if (info.compression != 0) return BmpRefusal::Compressed;
  // INT32_MIN has no positive counterpart that layout.height could hold.
  if (info.width <= 0 || info.height == 0 || info.height == INT32_MIN) return BmpRefusal::BadSize;
  if (info.coloursUsed > static_cast<uint32_t>(paletteSize)) return BmpRefusal::TooManyColours;

  const uint64_t width = static_cast<uint64_t>(info.width);
  const uint64_t height = info.height < 0
                              ? static_cast<uint64_t>(-static_cast<int64_t>(info.height))
                              : static_cast<uint64_t>(info.height);
  // Rows are padded to 4 bytes: 5 pixels of 4 bits give (20 + 31) >> 5 = 1 unit, so 4 bytes, of
  // which rowBytes counts 3.
  const uint64_t stride = ((info.bitCount * width + 31) >> 5) * 4;
  const uint64_t imageSize = stride * height;
  if (imageSize > UINT32_MAX) return BmpRefusal::BadSize;

  // A stored count of 0 stands for the full palette of the depth.
  const int colours = info.coloursUsed == 0 ? paletteSize : static_cast<int>(info.coloursUsed);
  const uint64_t paletteBytes = static_cast<uint64_t>(colours) * PALETTE_ENTRY_SIZE;

  uint64_t paletteOffset = BMP_HEAD_SIZE;
  const uint64_t ownPaletteOffset = BMP_FILE_HEADER_SIZE + static_cast<uint64_t>(headerSize);
  // A longer header pushes the palette back; if its stated size would carry the palette past the
  // file's end, the palette is taken to follow the 40-byte header.
  if (ownPaletteOffset + paletteBytes <= fileSize) paletteOffset = ownPaletteOffset;
  const uint64_t paletteEnd = paletteOffset + paletteBytes;
  if (paletteEnd > fileSize) return BmpRefusal::ShortFile;

  const uint64_t pixelOffset = GetLeU32(bytes + 10);
  uint64_t rowsOffset;
  // The stored offset counts only when the rows start behind the palette and fit in the file.
  // Otherwise they are taken as the file's last imageSize bytes: 2078 bytes with 1000 of image
  // start at 1078.
  if (pixelOffset >= paletteEnd && pixelOffset + imageSize <= fileSize) {
    rowsOffset = pixelOffset;
  } else {
    // The first test keeps the unsigned subtraction from wrapping.
    if (imageSize > fileSize || fileSize - imageSize < paletteEnd) return BmpRefusal::ShortFile;
    rowsOffset = fileSize - imageSize;
  }

  // The derived values replace the header's, which may be 0.
  info.imageSize = static_cast<uint32_t>(imageSize);
  info.coloursUsed = static_cast<uint32_t>(colours);
  layout.info = info;
  layout.width = info.width;
  layout.height = static_cast<int32_t>(height);
  layout.topDown = info.height < 0;
  layout.bitCount = info.bitCount;
  layout.pixelsPerByte = info.bitCount == 8 ? 1 : 2;
  layout.colours = colours;
  layout.stride = static_cast<uint32_t>(stride);
  layout.rowBytes = static_cast<uint32_t>((info.bitCount * width + 7) / 8);
  layout.imageSize = static_cast<uint32_t>(imageSize);
  layout.paletteOffset = paletteOffset;
  layout.rowsOffset = rowsOffset;
  return BmpRefusal::None;
}

// `palette` must hold the smaller of `colours` and the depth's entries.
int FillColourTable(const uint8_t* palette, int colours, int bitCount,
                    uint8_t (&table)[MAX_PALETTE_ENTRIES * PALETTE_ENTRY_SIZE]) {
  std::memset(table, 0, sizeof table);
  const int entries = bitCount == 8 ? 256 : bitCount == 4 ? 16 : 0;
  if (entries == 0 || colours <= 0) return 0;
  const int declared = std::min(colours, entries);
  std::memcpy(table, palette, static_cast<size_t>(declared) * PALETTE_ENTRY_SIZE);
  const uint8_t* last = palette + static_cast<size_t>(declared - 1) * PALETTE_ENTRY_SIZE;
  // Pixel values past the declared colours get the last one: with 10 of 16 declared, entries 10 to
  // 15 repeat entry 9.
  for (int i = declared; i < entries; ++i)
    std::memcpy(table + static_cast<size_t>(i) * PALETTE_ENTRY_SIZE, last, PALETTE_ENTRY_SIZE);
  return entries;
}

}  // namespace vm
