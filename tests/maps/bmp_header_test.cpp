// The BMP header decoding, from a table of headers: where the palette and the rows are taken
// from, the recomputed sizes, and every kind of refusal.
#include "maps/bmp_header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/bytes.h"

namespace vm {
namespace {

// The defaults describe an uncompressed 127 by 64 picture in 8 bits, so a row of kCases names only
// what it changes. Those rows use designated initializers, which must follow the order of
// declaration: moving a member here breaks the table. A coloursUsed of 0 stands for the full
// palette of the depth, 256 entries in 8 bits and 16 in 4.
struct Head {
  uint32_t headerSize = 40;
  int32_t width = 127;
  int32_t height = 64;
  uint16_t bitCount = 8;
  uint32_t compression = 0;
  uint32_t imageSize = 0;
  uint32_t coloursUsed = 0;
  uint32_t pixelOffset = 0;  // 0: right after a palette that follows the header
};

// Writes the fields little-endian at their fixed places in a zeroed buffer of BMP_HEAD_SIZE bytes,
// whatever headerSize claims; no palette or rows follow. pixelOffset goes in unchanged, 0
// included: for a file of 1078 + 8192 + 8 bytes the table then expects the rows at 1086, which is
// the file size less the 8192 bytes of rows.
std::vector<uint8_t> Bytes(const Head& h) {
  std::vector<uint8_t> b(BMP_HEAD_SIZE, 0);
  b[0] = 'B';
  b[1] = 'M';
  PutLeU32(&b[10], h.pixelOffset);
  PutLeU32(&b[14], h.headerSize);
  PutLeS32(&b[18], h.width);
  PutLeS32(&b[22], h.height);
  PutLeU16(&b[26], 1);
  PutLeU16(&b[28], h.bitCount);
  PutLeU32(&b[30], h.compression);
  PutLeU32(&b[34], h.imageSize);
  PutLeU32(&b[46], h.coloursUsed);
  return b;
}

// One header and what its decoding must give. The members after refusal matter only when it is
// None, so the refused rows leave them at their defaults.
struct Case {
  const char* legend;
  Head head;
  // Given to the decoder apart from the bytes, so a row can claim a file of UINT64_MAX / 2 bytes
  // without any such buffer existing.
  uint64_t fileSize;
  BmpRefusal refusal;
  uint64_t paletteOffset = 0;
  uint64_t rowsOffset = 0;
  uint32_t stride = 0;
  int colours = 0;
  bool topDown = false;
};

// A 127 by 64 picture: 8-bit rows of 128 bytes (8192 in all), 4-bit rows of 64 (4096).
constexpr uint64_t kPal8 = 54 + 1024;  // pixels right after a full 256-colour palette
// 16 palette entries of 4 bytes each after the 54 bytes of headers, so the rows start at 118.
constexpr uint64_t kPal4 = 54 + 64;

// clang-format off
const Case kCases[] = {
    {"classic 256 colours", {.pixelOffset = kPal8}, kPal8 + 8192, BmpRefusal::None, 54, kPal8,
     128, 256},
    {"classic 16 colours", {.bitCount = 4, .pixelOffset = kPal4}, kPal4 + 4096, BmpRefusal::None,
     54, kPal4, 64, 16},
    {"wrong image size in the header is recomputed",
     {.imageSize = 12345, .pixelOffset = kPal8}, kPal8 + 8192, BmpRefusal::None, 54, kPal8, 128,
     256},
    {"fewer colours declared", {.coloursUsed = 252, .pixelOffset = 54 + 1008}, 54 + 1008 + 8192,
     BmpRefusal::None, 54, 54 + 1008, 128, 252},
    {"108-byte header: palette after it", {.headerSize = 108, .pixelOffset = 122 + 1024},
     122 + 1024 + 8192, BmpRefusal::None, 122, 122 + 1024, 128, 256},
    {"124-byte header: palette after it", {.headerSize = 124, .pixelOffset = 138 + 1024},
     138 + 1024 + 8192, BmpRefusal::None, 138, 138 + 1024, 128, 256},
    {"data after the rows: rows from the pixel offset", {.pixelOffset = kPal8},
     kPal8 + 8192 + 300, BmpRefusal::None, 54, kPal8, 128, 256},
    {"a gap before the rows", {.pixelOffset = kPal8 + 100}, kPal8 + 100 + 8192, BmpRefusal::None,
     54, kPal8 + 100, 128, 256},
    {"pixel offset 0: rows at the end of the file", {.pixelOffset = 0}, kPal8 + 8192 + 8,
     BmpRefusal::None, 54, kPal8 + 8, 128, 256},
    {"pixel offset past the end: rows at the end", {.pixelOffset = 90000}, kPal8 + 8192,
     BmpRefusal::None, 54, kPal8, 128, 256},
    {"absurd header size: palette at 54", {.headerSize = 0xFFFFFFF0, .pixelOffset = kPal8},
     kPal8 + 8192, BmpRefusal::None, 54, kPal8, 128, 256},
    {"top-down", {.height = -64, .pixelOffset = kPal8}, kPal8 + 8192, BmpRefusal::None, 54, kPal8,
     128, 256, true},
    {"1001 wide, 16 colours: rows of 504 bytes", {.width = 1001, .height = 2, .bitCount = 4,
     .pixelOffset = kPal4}, kPal4 + 1008, BmpRefusal::None, 54, kPal4, 504, 16},
    {"1000 by 800, 256 colours", {.width = 1000, .height = 800, .pixelOffset = kPal8},
     kPal8 + 800000, BmpRefusal::None, 54, kPal8, 1000, 256},

    {"OS/2 1.x header", {.headerSize = 12}, 10000, BmpRefusal::HeaderNotSupported},
    {"OS/2 2.x short header", {.headerSize = 16}, 10000, BmpRefusal::HeaderNotSupported},
    {"header size 0", {.headerSize = 0}, 10000, BmpRefusal::HeaderNotSupported},
    {"1 bit", {.bitCount = 1}, 10000, BmpRefusal::WrongDepth},
    {"2 bits", {.bitCount = 2}, 10000, BmpRefusal::WrongDepth},
    {"24 bits", {.bitCount = 24}, 100000, BmpRefusal::WrongDepth},
    {"32 bits", {.bitCount = 32}, 100000, BmpRefusal::WrongDepth},
    {"0 bits", {.bitCount = 0}, 100000, BmpRefusal::WrongDepth},
    {"bit count 30000", {.bitCount = 30000}, 100000, BmpRefusal::WrongDepth},
    {"RLE8", {.compression = 1}, 10000, BmpRefusal::Compressed},
    {"RLE4", {.bitCount = 4, .compression = 2}, 10000, BmpRefusal::Compressed},
    {"bit fields", {.compression = 3}, 10000, BmpRefusal::Compressed},
    {"width 0", {.width = 0}, 10000, BmpRefusal::BadSize},
    {"negative width", {.width = -127}, 10000, BmpRefusal::BadSize},
    {"height 0", {.height = 0}, 10000, BmpRefusal::BadSize},
    {"height INT_MIN", {.height = INT32_MIN}, 10000, BmpRefusal::BadSize},
    {"image size beyond 32 bits", {.width = 70000, .height = 70000}, UINT64_MAX / 2,
     BmpRefusal::BadSize},
    {"widest row beyond 32 bits", {.width = INT32_MAX, .height = 3}, UINT64_MAX / 2,
     BmpRefusal::BadSize},
    {"257 colours in 8 bits", {.coloursUsed = 257}, 100000, BmpRefusal::TooManyColours},
    {"17 colours in 4 bits", {.bitCount = 4, .coloursUsed = 17}, 100000,
     BmpRefusal::TooManyColours},
    {"colours used 0x12345678", {.coloursUsed = 0x12345678}, 100000, BmpRefusal::TooManyColours},
    {"file ends inside the palette", {.pixelOffset = kPal8}, 54 + 1000, BmpRefusal::ShortFile},
    {"file ends inside the rows", {.pixelOffset = kPal8}, kPal8 + 8191, BmpRefusal::ShortFile},
    {"absurd height for the file", {.height = 2000000, .pixelOffset = kPal8}, kPal8 + 8192,
     BmpRefusal::ShortFile},
    {"file of 54 bytes", {}, 54, BmpRefusal::ShortFile},
};
// clang-format on

class BmpLayoutTable : public ::testing::TestWithParam<Case> {};

// Builds the header of one table row, decodes it and compares the refusal first, then the layout.
// The last checks have no column in the table: their expected values are worked out here from the
// header and the stride.
TEST_P(BmpLayoutTable, DecodesOrRefuses) {
  const Case& c = GetParam();
  const std::vector<uint8_t> bytes = Bytes(c.head);
  BmpLayout layout;
  ASSERT_EQ(DecodeBmpLayout(bytes.data(), bytes.size(), c.fileSize, layout), c.refusal) << c.legend;
  // Must come before the comparisons: a refused row has no expected layout, and the row with
  // height INT32_MIN would overflow in the negation below.
  if (c.refusal != BmpRefusal::None) return;
  EXPECT_EQ(layout.paletteOffset, c.paletteOffset);
  EXPECT_EQ(layout.rowsOffset, c.rowsOffset);
  EXPECT_EQ(layout.stride, c.stride);
  EXPECT_EQ(layout.colours, c.colours);
  EXPECT_EQ(layout.topDown, c.topDown);
  // A negative height marks a top-down picture; the layout keeps the count of rows, so -64 gives
  // 64, and the direction is left to topDown.
  const uint32_t rows = static_cast<uint32_t>(c.head.height < 0 ? -c.head.height : c.head.height);
  EXPECT_EQ(layout.height, static_cast<int32_t>(rows));
  // Taken from the padded stride: 128 * 64 = 8192, also in the row whose header states 12345.
  EXPECT_EQ(layout.imageSize, c.stride * rows);
  EXPECT_EQ(layout.info.imageSize, c.stride * rows) << "the header's image size is rewritten";
  // The copy of the header in the layout holds the resolved count: a coloursUsed of 0 reads 256
  // here for an 8-bit picture.
  EXPECT_EQ(layout.info.coloursUsed, static_cast<uint32_t>(c.colours));
  EXPECT_EQ(layout.pixelsPerByte, c.head.bitCount == 8 ? 1 : 2);
  // The bytes that hold pixels, rounded up but without the padding. 1001 pixels in 4 bits are 4004
  // bits, so 501 bytes in a stride of 504; 127 pixels in 8 bits are 127 bytes in a stride of 128.
  EXPECT_EQ(layout.rowBytes, (c.head.bitCount * static_cast<uint32_t>(c.head.width) + 7) / 8);
}

INSTANTIATE_TEST_SUITE_P(Headers, BmpLayoutTable, ::testing::ValuesIn(kCases));

// The header is good and the first two calls state a full file size, so the refusal can come only
// from the number of bytes handed over.
TEST(BmpLayout, TooFewBytesRead) {
  const std::vector<uint8_t> bytes = Bytes({.pixelOffset = kPal8});
  BmpLayout layout;
  EXPECT_EQ(DecodeBmpLayout(bytes.data(), 53, kPal8 + 8192, layout), BmpRefusal::ShortFile);
  EXPECT_EQ(DecodeBmpLayout(bytes.data(), 10, kPal8 + 8192, layout), BmpRefusal::ShortFile);
  EXPECT_EQ(DecodeBmpLayout(bytes.data(), 0, 0, layout), BmpRefusal::ShortFile);
}

TEST(BmpLayout, EveryRefusalHasAMessage) {
  // The list is kept by hand: a new refusal is covered only once it is added here.
  for (BmpRefusal r : {BmpRefusal::ShortFile, BmpRefusal::HeaderNotSupported,
                       BmpRefusal::WrongDepth, BmpRefusal::Compressed, BmpRefusal::BadSize,
                       BmpRefusal::TooManyColours, BmpRefusal::NotBmp})
    EXPECT_GT(WideLength(BmpRefusalText(r)), 10u);
  // The BMP Suite test expects this same wording, so a change of the text has to be made there
  // too.
  EXPECT_EQ(std::u16string(BmpRefusalText(BmpRefusal::WrongDepth)),
            u"Picture must be 256 or 16 colors");
}

// A 1-bit picture has a palette size of 2 although DecodeBmpLayout refuses that depth; depths
// outside 1, 4 and 8 give 0.
TEST(PaletteSize, ByBitCount) {
  const std::pair<uint16_t, int> rows[] = {{1, 2}, {4, 16}, {8, 256}, {0, 0},
                                           {2, 0}, {16, 0}, {24, 0},  {32, 0}};
  for (auto [bits, colours] : rows) {
    BitmapInfo info;
    info.bitCount = bits;
    EXPECT_EQ(PaletteSize(info), colours) << bits;
  }
}

// Every index the depth allows gets a colour: the declared entries as they are, the rest the
// last declared entry.
struct ColourTableCase {
  const char* legend;
  int bitCount;
  int colours;
  // The count FillColourTable must return. It follows the depth, not the declared colours: 100
  // declared in 8 bits still fill 256.
  int entries;  // filled
};
const ColourTableCase kColourTableCases[] = {
    {"256 colours, full", 8, 256, 256},     {"256 colours, 100 declared", 8, 100, 256},
    {"256 colours, 1 declared", 8, 1, 256}, {"16 colours, full", 4, 16, 16},
    {"16 colours, 12 declared", 4, 12, 16},
};

TEST(FillColourTable, GivesEveryIndexOfTheDepthAColour) {
  uint8_t palette[MAX_PALETTE_ENTRIES * PALETTE_ENTRY_SIZE];
  // Neighbouring entries differ, and the palette is filled beyond the declared colours too. With
  // 100 declared, entry 99 starts with 213 and entry 100 with 241, so copying one entry too many
  // shows up.
  for (size_t i = 0; i < sizeof palette; ++i) palette[i] = static_cast<uint8_t>(i * 7 + 1);
  for (const ColourTableCase& c : kColourTableCases) {
    SCOPED_TRACE(c.legend);
    uint8_t table[MAX_PALETTE_ENTRIES * PALETTE_ENTRY_SIZE];
    // A non-zero filling, so that the zeros expected beyond the depth can only have been written
    // by FillColourTable.
    std::memset(table, 0xEE, sizeof table);
    ASSERT_EQ(FillColourTable(palette, c.colours, c.bitCount, table), c.entries);
    for (int i = 0; i < c.entries; ++i) {
      // With 12 colours declared in 4 bits, entries 12 to 15 must repeat entry 11.
      const int from = std::min(i, c.colours - 1);
      for (int b = 0; b < 4; ++b)
        ASSERT_EQ(table[i * 4 + b], palette[from * 4 + b]) << "entry " << i << " byte " << b;
    }
    for (size_t i = static_cast<size_t>(c.entries) * 4; i < sizeof table; ++i)
      ASSERT_EQ(table[i], 0) << "beyond the depth";
  }
}

// Only the returned count is checked. With no colours declared there is no last entry to repeat,
// so even a valid depth gives 0.
TEST(FillColourTable, NothingForOtherDepthsOrNoColours) {
  const uint8_t palette[8] = {1, 2, 3, 0, 4, 5, 6, 0};
  uint8_t table[MAX_PALETTE_ENTRIES * PALETTE_ENTRY_SIZE];
  EXPECT_EQ(FillColourTable(palette, 2, 1, table), 0);
  EXPECT_EQ(FillColourTable(palette, 2, 24, table), 0);
  EXPECT_EQ(FillColourTable(palette, 0, 8, table), 0);
}

// A file without the "BM" signature is no BMP at all, whatever follows: a PNG named .bmp.
TEST(BmpLayout, AFileWithoutTheSignatureIsNotABmp) {
  const uint8_t pngStart[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // Padded with zeros to a full head, so that the first call cannot be refused for its length.
  std::vector<uint8_t> png(BMP_HEAD_SIZE, 0);
  std::copy(std::begin(pngStart), std::end(pngStart), png.begin());
  BmpLayout layout;
  EXPECT_EQ(DecodeBmpLayout(png.data(), png.size(), 5000, layout), BmpRefusal::NotBmp);
  // Two bytes are enough to tell: the signature is judged before the missing rest of the header,
  // which would otherwise give ShortFile.
  EXPECT_EQ(DecodeBmpLayout(png.data(), 2, 5000, layout), BmpRefusal::NotBmp);
  // A good header with another signature ("BA", an OS/2 bitmap array).
  std::vector<uint8_t> array = Bytes({.pixelOffset = kPal8});
  // The rest is the header the table accepts as "classic 256 colours", so this one letter decides,
  // and the second byte of the signature is shown to count as well as the first.
  array[1] = 'A';
  EXPECT_EQ(DecodeBmpLayout(array.data(), array.size(), kPal8 + 8192, layout), BmpRefusal::NotBmp);
  EXPECT_EQ(std::u16string(BmpRefusalText(BmpRefusal::NotBmp)), u"Not a BMP picture");
}

}  // namespace
}  // namespace vm
