// Windows bitmap (BMP) files as map pictures: the decoding of the file header and the bitmap
// information header into the layout the picture reader works from. Pure functions over
// bytes, no input or output.
//
// Glossary:
//   file header   the first 14 bytes: "BM", the file size, two reserved words and the offset
//                 of the pixel rows from the start of the file.
//   info header   starts at byte 14 with its own size (40 for the classic header, 52, 56,
//                 108 or 124 for the later Windows ones, 64 for OS/2 2.x, 12 for OS/2 1.x).
//                 The first 40 bytes of every header of 40 bytes or more share one layout.
//   palette       4-byte entries (blue, green, red, reserved) after the info header.
//   stride        bytes of one stored row: the row's bits rounded up to a multiple of 32.
//   bottom-up     a positive height: the file stores the bottom row first. A negative height
//                 is a top-down picture, top row first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wide.h"

namespace vm {

inline constexpr size_t BMP_FILE_HEADER_SIZE = 14;
inline constexpr size_t BMP_INFO_HEADER_SIZE = 40;
// The file header and the classic info header: what must be read before anything is known.
inline constexpr size_t BMP_HEAD_SIZE = BMP_FILE_HEADER_SIZE + BMP_INFO_HEADER_SIZE;
inline constexpr int MAX_PALETTE_ENTRIES = 256;
inline constexpr size_t PALETTE_ENTRY_SIZE = 4;

// The fields of the 40-byte bitmap information header.
struct BitmapInfo {
  uint32_t headerSize = 0;
  int32_t width = 0;
  int32_t height = 0;  // negative: top-down
  uint16_t planes = 0;
  uint16_t bitCount = 0;
  uint32_t compression = 0;  // 0 uncompressed rows; 1 RLE8, 2 RLE4, 3 bit fields, ...
  uint32_t imageSize = 0;
  int32_t xPixelsPerMetre = 0;
  int32_t yPixelsPerMetre = 0;
  uint32_t coloursUsed = 0;  // 0: as many as the bit count allows
  uint32_t coloursImportant = 0;
};

// Decodes the 40 header bytes at `in` (the bytes from file offset 14).
BitmapInfo DecodeBitmapInfo(const uint8_t* in);

// Palette colours for the header's bit count: 1 -> 2, 4 -> 16, 8 -> 256, any other -> 0.
int PaletteSize(const BitmapInfo& info);

// Why a picture is refused. Each reason has its message text (BmpRefusalText), shown
// titled "Load error".
enum class BmpRefusal {
  None,
  NotBmp,              // no "BM" signature: some other kind of file
  ShortFile,           // the file ends before its headers, its palette or its pixel rows
  HeaderNotSupported,  // an info header shorter than 40 bytes (OS/2 1.x and the like)
  WrongDepth,          // not 4 or 8 bits per pixel
  Compressed,          // RLE or any other compression
  BadSize,             // width or height 0, negative width, height INT_MIN, or an image
                       // size that does not fit in 32 bits
  TooManyColours,      // more palette colours declared than the bit count allows
};
const WChar* BmpRefusalText(BmpRefusal refusal);

// Where everything lies in one picture file, and the header as the reader keeps it.
struct BmpLayout {
  BitmapInfo info;  // as read, with imageSize and coloursUsed rewritten (see DecodeBmpLayout)
  int32_t width = 0;
  int32_t height = 0;     // rows, always positive
  bool topDown = false;   // the file's first row is the picture's top row
  int bitCount = 0;       // 4 or 8
  int pixelsPerByte = 0;  // 2 or 1
  int colours = 0;        // palette entries to read, 1..PaletteSize
  uint32_t stride = 0;    // bytes per stored row, a multiple of 4
  uint32_t rowBytes = 0;  // bytes of a row that hold pixels: stride less the padding
  uint32_t imageSize = 0;
  uint64_t paletteOffset = 0;
  uint64_t rowsOffset = 0;
};

// Decodes the first `count` bytes of a file of `fileSize` bytes (at least BMP_HEAD_SIZE of
// them are needed) into `layout`.
//
// The classic reading takes the palette right after a 40-byte header (offset 54) and the rows
// as the last image-size bytes of the file. Pictures of today's programs carry longer
// headers (108, 124 bytes) or data after the rows, which that reading shows in wrong colours
// or shifted; so:
//   - the palette starts right after the header's own size when that size is at least 40
//     and the palette then still ends inside the file; otherwise at 54;
//   - the rows start at the file header's pixel offset when that offset lies at or after the
//     end of the palette and the rows then end inside the file; otherwise they are the last
//     image-size bytes of the file.
// Every file the classic reading shows correctly is read the same way. The image size is
// recomputed from width, height and bit count whatever the header says; colours used 0
// becomes the bit count's palette size.
BmpRefusal DecodeBmpLayout(const uint8_t* bytes, size_t count, uint64_t fileSize,
                           BmpLayout& layout);

// The view's colour table for a picture of `bitCount` bits whose palette declares `colours`
// entries (at `palette`, 4 bytes each): one entry for every index the depth allows (16 or
// 256). A picture whose palette is shorter than its depth may still hold larger indices;
// these, and the band byte 0xFF beside a small picture, show the last declared colour, the
// nearest one the picture has. Returns the number of entries filled; 0 for a depth other than
// 4 or 8 or no colours at all.
int FillColourTable(const uint8_t* palette, int colours, int bitCount,
                    uint8_t (&table)[MAX_PALETTE_ENTRIES * PALETTE_ENTRY_SIZE]);

}  // namespace vm
