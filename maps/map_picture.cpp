#include "maps/map_picture.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "core/cooperation.h"
#include "core/menus.h"
#include "core/state.h"
#include "maps/bmp_header.h"
#include "maps/overview.h"
#include "overlay/primitives.h"
#include "platform/files.h"
#include "platform/mapped_file.h"

namespace vm {
namespace {

// The byte of the bands beside and below a picture smaller than the view: palette index 255,
// or two pixels of index 15.
constexpr uint8_t BAND_BYTE = 0xFF;

// A file written less than this long ago may be written again without its modification time
// moving: the kernel stamps writes with a clock of a few milliseconds, FAT file systems (memory
// cards) keep times to 2 seconds. Rows read from such a file are not trusted to still be what
// the file holds.
constexpr int64_t SETTLED_NS = 3'000'000'000;

// A horizontal scroll needs a new strip of every view row, since the rows lie a whole picture
// row apart in the file. Read from a file that is not mapped, that is one system call per
// row: so that a small one reads nothing, the rows are then held wider than the view, a
// margin of this many bytes on each side (half a view row, a multiple of 4 so that held rows
// stay whole words), read once when the view moves into it. From a mapped file a strip is a
// copy per row, cheaper than moving the margins along with the view on every vertical
// scroll: no margins. A held row is the view row and the two margins: the memory stays
// bounded by the window.
size_t MarginBytes(size_t viewRow, bool mapped) { return mapped ? 0 : viewRow / 2 / 4 * 4; }

// Which part of the picture the view bitmap holds. Held row i (counted from the bottom, as
// the bitmap stores them) holds picture row top + view height - 1 - i; its byte k is byte
// `first + k` of the stored row, and the bytes [heldFirst, heldEnd) of the stored row are up
// to date in every held row (the rest of the row is stale). The view shows the bytes from
// `skip` on. A row or byte outside the picture holds the band.
struct HeldRows {
  bool valid = false;  // false: the bits show nothing that can be kept (opened, file changed)
  // The view is the mapped file's own rows (DirectRows): nothing is held, nothing copied.
  bool direct = false;
  int64_t top = 0;
  int64_t skip = 0;
  int64_t first = 0;
  int64_t heldFirst = 0;
  int64_t heldEnd = 0;
};

// The open picture. Guarded by pictureMutex: written by OpenMapPicture, CloseMapPicture and
// ReadVisibleRows, read by ClampScroll and the renderer, on whichever thread runs them.
struct MapPicture {
  bool open = false;
  File file;
  // The file mapped into memory as it was at `stamp`, so that rows are copied from it without
  // a system call each; not mapped when the system refused, and then rows are read with
  // ReadAt.
  MappedFile map;
  BmpLayout layout;     // where the palette and the rows lie in the file
  BitmapInfo fileInfo;  // the picture's header, image size and colours used rewritten
  BitmapInfo viewInfo;  // the view bitmap's header: its own width, height and image size
  // The view bitmap's colour table: the picture's palette, and for every index the depth
  // allows beyond it the last declared colour (FillColourTable).
  uint8_t palette[MAX_PALETTE_ENTRIES * PALETTE_ENTRY_SIZE] = {};
  int paletteEntries = 0;     // 16 or 256
  std::u16string path;        // as given to OpenMapPicture
  std::vector<uint8_t> bits;  // the held rows, bottom row first, heldRow bytes each
  // In place of `bits` where the system makes one (a view without margins): the view's rows
  // in a ring mapped twice over, from ringBase on, one after the other. A scroll moves where
  // the view starts in the ring instead of the bytes, and reads only what it exposes.
  MirroredRing ring;
  int64_t ringBase = 0;
  size_t viewRow = 0;         // bytes of a view row
  size_t heldRow = 0;         // bytes of a held row: the view row and a margin each side
  int32_t pixelsPerByte = 0;
  HeldRows held;              // what `bits` shows
  FileStamp stamp;            // the file as it was when `held` was read
  // The file's header no longer describes a picture this view can show (it was rewritten
  // as something else): the view shows the band until the file changes again.
  bool unreadable = false;
  uint64_t generation = 0;  // of `bits` and `palette`, see NewGeneration
  // Beyond 25% the rows come from a level of the picture's overview (maps/overview.h):
  // `factor` picture pixels in each of the file's pixels, each way. The layout and the view
  // bitmap are the file's; the scroll and the picture's own size are in picture pixels.
  int32_t factor = 1;
  PixelSize levelOf;  // for a level, the size of the picture it reduces
};

std::mutex pictureMutex;
MapPicture picture;

// Generations are never reused, not even by another picture: a backend that kept what it
// made of one view bitmap must never take another for it. pictureMutex held.
uint64_t lastGeneration = 0;
uint64_t NewGeneration() { return ++lastGeneration; }

// The open picture's own size in pixels (of the file read, when that is the picture itself,
// as its header reads now). pictureMutex held.
PixelSize PictureSizeLocked() {
  if (picture.factor > 1) return picture.levelOf;
  return {picture.layout.width, picture.layout.height};
}
// Bytes of pixel rows taken from the files. pictureMutex held.
PictureBytesTaken bytesTaken;
// Whether pictures are mapped into memory (SetPictureMapping). pictureMutex held.
bool mappingAllowed = true;

// Maps `file` as it now is into `map`, when mapping is allowed. pictureMutex held.
void MapFile(MappedFile& map, const File& file) {
  if (mappingAllowed)
    map.Map(file);
  else
    map.Unmap();
}
void MapFile() { MapFile(picture.map, picture.file); }

// The bitmap a view of `viewWidth` by `viewHeight` picture pixels and the picture of `layout`
// share a header with: the picture's, with the view's size.
BitmapInfo ViewInfoFor(const BmpLayout& layout, int32_t viewWidth, int32_t viewHeight) {
  BitmapInfo info = layout.info;
  info.width = viewWidth;
  info.height = viewHeight;
  info.imageSize = static_cast<uint32_t>(static_cast<int64_t>(viewWidth) * viewHeight);
  return info;
}

struct WaitCursor {
  WaitCursor() { BeginWaitCursor(); }
  ~WaitCursor() { EndWaitCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

void Refuse(BmpRefusal refusal) {
  if (HasUi()) ui().MessageBox(BmpRefusalText(refusal), u"Load error", MB_OK);
}

// Releases everything of the open picture. pictureMutex held.
void ReleasePicture() {
  picture.open = false;
  SetShownPictureSize(0, 0);
  picture.bits.clear();
  picture.bits.shrink_to_fit();
  picture.ring.Release();
  picture.ringBase = 0;
  picture.map.Unmap();
  picture.file.Close();
  picture.layout = BmpLayout{};
  picture.fileInfo = BitmapInfo{};
  picture.viewInfo = BitmapInfo{};
  std::memset(picture.palette, 0, sizeof picture.palette);
  picture.paletteEntries = 0;
  picture.path.clear();
  picture.pixelsPerByte = 0;
  picture.viewRow = 0;
  picture.heldRow = 0;
  picture.held = HeldRows{};
  picture.stamp = FileStamp{};
  picture.unreadable = false;
  picture.factor = 1;
  picture.levelOf = PixelSize{};
  picture.generation = NewGeneration();
}

// Bytes [first, first + count) of the stored row of picture row `y` into `out`; whatever the
// picture does not fill (rows outside it, bytes right of its last pixel, bytes the file does
// not have) becomes the band. Every byte comes out the same whichever span asks for it, so
// that a view put together from spans read at different times is the view read at once.
// pictureMutex held.
void ReadRowSpan(uint8_t* out, int64_t y, int64_t first, size_t count) {
  const BmpLayout& f = picture.layout;
  size_t copied = 0;
  if (!picture.unreadable && y >= 0 && y < f.height && first >= 0 && first < f.rowBytes) {
    const int64_t fileRow = f.topDown ? y : f.height - 1 - y;
    const int64_t at = static_cast<int64_t>(f.rowsOffset) + fileRow * f.stride + first;
    const size_t n = std::min(count, static_cast<size_t>(f.rowBytes - first));
    if (picture.map.IsMapped()) {
      copied = picture.map.CopyOut(at, out, n);
      bytesTaken.copied += copied;
    } else {
      copied = picture.file.ReadAt(at, out, n);
      bytesTaken.read += copied;
    }
    // A 16-colour picture of odd width: the low half of its last byte is padding.
    if (copied == n && f.pixelsPerByte == 2 && (f.width % 2) == 1 &&
        first + static_cast<int64_t>(n) == f.rowBytes && n > 0)
      out[n - 1] |= 0x0F;
  }
  std::memset(out + copied, BAND_BYTE, count - copied);
}

// The file's modification time lies far enough from now that a later write must move it.
bool Settled(const FileStamp& stamp) {
  const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  return stamp.size >= 0 && std::llabs(now - stamp.modifiedNs) >= SETTLED_NS;
}

// Reads the header and the palette of the open file again, after the file changed. A header
// that still describes a picture of the view's depth is taken (the picture may have another
// size now; the next ClampScroll keeps the scroll on it); anything else leaves the view
// showing the band, silently: this runs on whichever thread redraws. pictureMutex held.
void RereadHeader() {
  picture.unreadable = true;
  const int64_t fileSize = picture.file.Size();
  uint8_t head[BMP_HEAD_SIZE] = {};
  if (fileSize < 0 || picture.file.Seek(0, SeekFrom::Begin) != 0) return;
  const size_t headCount = picture.file.Read(head, sizeof head);
  BmpLayout layout;
  if (DecodeBmpLayout(head, headCount, static_cast<uint64_t>(fileSize), layout) !=
          BmpRefusal::None ||
      layout.pixelsPerByte != picture.pixelsPerByte)
    return;
  uint8_t declared[MAX_PALETTE_ENTRIES * PALETTE_ENTRY_SIZE] = {};
  const size_t paletteBytes = static_cast<size_t>(layout.colours) * PALETTE_ENTRY_SIZE;
  const int64_t paletteAt = static_cast<int64_t>(layout.paletteOffset);
  if (picture.file.Seek(paletteAt, SeekFrom::Begin) != paletteAt ||
      picture.file.Read(declared, paletteBytes) != paletteBytes)
    return;
  picture.paletteEntries =
      FillColourTable(declared, layout.colours, layout.bitCount, picture.palette);
  picture.layout = layout;
  picture.fileInfo = layout.info;
  picture.viewInfo = ViewInfoFor(layout, picture.viewInfo.width, picture.viewInfo.height);
  picture.unreadable = false;
}

// Whether the view `want` (viewRow bytes by the view's height) is a block of the mapped file's
// own rows as they lie, bottom row first, each from byte `skip` on: a bottom-up picture, the
// view wholly inside it and inside the map, not ending on the padded last byte of an odd
// 16-colour row (which the view shows as the band). Then the view is shown straight from the
// map and a jump or scroll copies nothing. pictureMutex held.
bool FitsDirect(const HeldRows& want) {
  const BmpLayout& f = picture.layout;
  const int64_t height = picture.viewInfo.height;
  const int64_t viewRow = static_cast<int64_t>(picture.viewRow);
  if (!picture.map.IsMapped() || picture.unreadable || f.topDown) return false;
  if (want.top < 0 || want.top + height > f.height) return false;
  if (want.skip < 0 || want.skip + viewRow > f.rowBytes) return false;
  if (f.pixelsPerByte == 2 && f.width % 2 == 1 && want.skip + viewRow == f.rowBytes) return false;
  // The top row of the view, the last in the file.
  const int64_t end = static_cast<int64_t>(f.rowsOffset) +
                      (f.height - 1 - want.top) * static_cast<int64_t>(f.stride) + want.skip +
                      viewRow;
  return end <= static_cast<int64_t>(picture.map.size());
}

// The first byte of a direct view's bottom row in the map. pictureMutex held.
const uint8_t* DirectRows(const HeldRows& held) {
  const BmpLayout& f = picture.layout;
  const int64_t bottom = f.height - held.top - picture.viewInfo.height;  // its row in the file
  return picture.map.data() + f.rowsOffset + bottom * static_cast<int64_t>(f.stride) + held.skip;
}

// The ring's view for `want` (its rows numbered from the bottom as `pictureRow` says). Byte j
// of view row i lies at ringBase + i * viewRow + j; a move of dy rows down the picture and
// dskip bytes to the right keeps every byte it keeps where it is by moving ringBase back dy rows
// and on dskip bytes, and reads the rows and the strip of columns that come into view. A
// move of the whole view or more, or a ring that holds nothing to keep, reads the view whole.
// pictureMutex held.
template <typename PictureRow>
void UpdateRing(HeldRows want, const HeldRows& had, PictureRow pictureRow) {
  const int64_t height = picture.viewInfo.height;
  const int64_t viewRow = static_cast<int64_t>(picture.viewRow);
  const int64_t ringSize = static_cast<int64_t>(picture.ring.size());
  const int64_t dy = want.top - had.top;
  const int64_t dskip = want.skip - had.skip;
  want.first = want.heldFirst = want.skip;
  want.heldEnd = want.skip + viewRow;
  picture.held = want;
  const bool whole = !had.valid || std::llabs(dy) >= height || std::llabs(dskip) >= viewRow;
  if (whole) {
    picture.ringBase = 0;
  } else {
    picture.ringBase = ((picture.ringBase - dy * viewRow + dskip) % ringSize + ringSize) % ringSize;
  }
  uint8_t* const view = picture.ring.data() + picture.ringBase;
  for (int64_t i = 0; i < height; ++i) {
    uint8_t* const row = view + i * viewRow;
    const int64_t was = i - dy;
    if (whole || was < 0 || was >= height) {
      ReadRowSpan(row, pictureRow(i), want.skip, static_cast<size_t>(viewRow));
    } else if (dskip > 0) {
      ReadRowSpan(row + viewRow - dskip, pictureRow(i), want.skip + viewRow - dskip,
                  static_cast<size_t>(dskip));
    } else if (dskip < 0) {
      ReadRowSpan(row, pictureRow(i), want.skip, static_cast<size_t>(-dskip));
    }
  }
}

// The view for the current scroll: the rows and bytes the held rows already have are moved to
// their new places, and only what the move exposes is read from the file. A horizontal move
// that leaves the bytes held reads nothing for it; one past them reads the margin on that
// side along with what it exposes. A move of the whole view or more, or held rows that hold
// nothing to keep, read the view whole (without margins). pictureMutex held.
void UpdateView() {
  const int32_t viewWidth = picture.viewInfo.width;
  const int32_t viewHeight = picture.viewInfo.height;
  const int64_t viewRow = static_cast<int64_t>(picture.viewRow);
  const int64_t heldRow = static_cast<int64_t>(picture.heldRow);
  const int64_t margin = (heldRow - viewRow) / 2;
  const int64_t height = viewHeight;

  // A file written since the view was read (or so recently that it may be written again
  // unseen) is read afresh, its header included.
  const FileStamp stamp = picture.file.Stamp();
  if (stamp != picture.stamp || !Settled(stamp)) {
    // Mapped again: the map reaches only as far as the file did, and pages a cut took away
    // while they were shown were replaced by zeros.
    if (stamp != picture.stamp) MapFile();
    RereadHeader();
    picture.held.valid = false;
    picture.stamp = stamp;
  }

  // A view narrower than the picture starts at the byte that holds scrollX (for a 16-colour
  // picture, an odd scrollX starts it one pixel to the left); a view lower than the picture
  // shows the rows from scrollY down. A picture smaller than the view sits at its top left.
  HeldRows want;
  want.valid = true;
  const int32_t factor = picture.factor;
  want.top = viewHeight < picture.layout.height ? g.mapView.scrollY.load() / factor : 0;
  want.skip = viewWidth < picture.layout.width
                  ? std::max(g.mapView.scrollX.load(), 0) / factor / picture.pixelsPerByte
                  : 0;
  auto pictureRow = [&](int64_t i) { return want.top + height - 1 - i; };
  uint8_t* const bits = picture.bits.data();
  auto rowAt = [&](int64_t i) { return bits + i * heldRow; };

  // Held rows keep nothing of a direct view, and a direct view needs nothing of them.
  want.direct = FitsDirect(want);
  HeldRows had = picture.held;
  if (had.direct != want.direct) had.valid = false;
  const int64_t dy = want.top - had.top;  // rows the view moved down the picture
  if (had.valid && dy == 0 && want.skip == had.skip) return;  // the bits are the view already
  picture.generation = NewGeneration();
  if (want.direct) {
    want.first = want.heldFirst = want.skip;
    want.heldEnd = want.skip + viewRow;
    picture.held = want;
    return;
  }
  if (picture.ring.IsMade()) {
    UpdateRing(want, had, pictureRow);
    return;
  }

  // Where the held rows start: where they started while the view still lies inside them,
  // else with a margin's room on the left of the view.
  const int64_t wantEnd = want.skip + viewRow;
  want.first = had.valid && want.skip >= had.first && wantEnd <= had.first + heldRow
                   ? had.first
                   : std::max<int64_t>(0, want.skip - margin);
  const int64_t keptFirst = std::max(had.heldFirst, want.first);
  const int64_t keptEnd = std::min(had.heldEnd, want.first + heldRow);

  if (!had.valid || std::llabs(dy) >= height || keptFirst >= keptEnd || wantEnd < keptFirst ||
      want.skip > keptEnd) {
    want.heldFirst = want.skip;
    want.heldEnd = wantEnd;
    picture.held = want;
    for (int64_t i = 0; i < height; ++i)
      ReadRowSpan(rowAt(i) + (want.skip - want.first), pictureRow(i), want.skip,
                  static_cast<size_t>(viewRow));
    return;
  }

  // The bytes kept stay held; a view that moved past them on one side gets that side's
  // margin too.
  want.heldFirst = want.skip < keptFirst ? want.first : keptFirst;
  want.heldEnd = wantEnd > keptEnd ? want.first + heldRow : keptEnd;
  picture.held = want;

  // Held row i now holds what row i - dy held, moved by the change of `first`. Rows are moved
  // in the order that reads every source row before it is overwritten.
  const int64_t to = keptFirst - want.first;   // where the kept bytes go in a row
  const int64_t from = keptFirst - had.first;  // and where they were
  const size_t kept = static_cast<size_t>(keptEnd - keptFirst);
  auto span = [&](int64_t i, int64_t begin, int64_t end) {
    if (end > begin)
      ReadRowSpan(rowAt(i) + (begin - want.first), pictureRow(i), begin,
                  static_cast<size_t>(end - begin));
  };
  auto update = [&](int64_t i) {
    const int64_t was = i - dy;
    if (was < 0 || was >= height) {
      span(i, want.heldFirst, want.heldEnd);
      return;
    }
    if (to != from || was != i) std::memmove(rowAt(i) + to, rowAt(was) + from, kept);
    span(i, want.heldFirst, keptFirst);
    span(i, keptEnd, want.heldEnd);
  };
  if (dy > 0) {
    for (int64_t i = height - 1; i >= 0; --i) update(i);
  } else {
    for (int64_t i = 0; i < height; ++i) update(i);
  }
}

}  // namespace

int OpenMapPicture(const WChar* path) {
  WaitCursor waitCursor;
  const PictureSource source = PictureSourceFor(path, g.mapView.scale.load());
  File file;
  if (!file.Open(source.path.c_str(), OpenMode::ReadExisting)) return 0;
  // Taken before the header is read: a write after this point is seen by the first row read.
  const FileStamp stamp = file.Stamp();
  const int64_t fileSize = file.Size();
  uint8_t head[BMP_HEAD_SIZE] = {};
  const size_t headCount = file.Read(head, sizeof head);

  BmpLayout layout;
  const BmpRefusal refusal = DecodeBmpLayout(head, headCount, fileSize < 0 ? 0 : fileSize, layout);
  if (refusal != BmpRefusal::None) {
    Refuse(refusal);
    return 0;
  }

  // Only the header and the palette are read: opening costs the same for any picture size.
  // Indices beyond a short palette are not looked for; the colour table gives them a colour.
  uint8_t declared[MAX_PALETTE_ENTRIES * PALETTE_ENTRY_SIZE] = {};
  const size_t paletteBytes = static_cast<size_t>(layout.colours) * PALETTE_ENTRY_SIZE;
  const int64_t paletteAt = static_cast<int64_t>(layout.paletteOffset);
  if (file.Seek(paletteAt, SeekFrom::Begin) != paletteAt ||
      file.Read(declared, paletteBytes) != paletteBytes) {
    Refuse(BmpRefusal::ShortFile);
    return 0;
  }
  uint8_t palette[MAX_PALETTE_ENTRIES * PALETTE_ENTRY_SIZE];
  const int paletteEntries = FillColourTable(declared, layout.colours, layout.bitCount, palette);

  // The view: the window's map area at the current scale.
  const Rect client = ui().GetClientRect();
  // A view read from an overview level starts up to a level pixel left of and above the
  // window's corner (the scroll lies inside one): it is a window pixel larger each way, so
  // that it still reaches the far edges.
  const int32_t beyond = source.factor > 1 ? 1 : 0;
  const PixelSize view =
      ViewBitmapSizeFor(client.right + beyond, client.bottom - g.reservedBottom.load() + beyond,
                        g.mapView.scale.load() / source.factor);
  if (view.width <= 0 || view.height <= 0) return 0;
  const int64_t viewWidth = view.width, viewHeight = view.height;
  const int32_t pixelsPerByte = layout.pixelsPerByte;
  const size_t viewRow = static_cast<size_t>(viewWidth / pixelsPerByte);
  MappedFile map;
  {
    std::lock_guard<std::mutex> lock(pictureMutex);
    MapFile(map, file);
  }
  const size_t heldRow = viewRow + 2 * MarginBytes(viewRow, map.IsMapped());
  const uint64_t heldBytes = static_cast<uint64_t>(heldRow) * static_cast<uint64_t>(viewHeight);
  if (heldBytes > UINT32_MAX) return 0;

  // A view without margins in a ring when the system makes one, else in plain memory.
  MirroredRing ring;
  std::vector<uint8_t> bits;
  if (heldRow != viewRow || !ring.Make(static_cast<size_t>(heldBytes), BAND_BYTE)) {
    try {
      bits.assign(static_cast<size_t>(heldBytes), BAND_BYTE);
    } catch (const std::bad_alloc&) {
      return 0;
    }
  }

  const BitmapInfo viewInfo = ViewInfoFor(layout, view.width, view.height);

  std::lock_guard<std::mutex> lock(pictureMutex);
  ReleasePicture();
  picture.file = std::move(file);
  picture.layout = layout;
  picture.fileInfo = layout.info;
  picture.viewInfo = viewInfo;
  std::memcpy(picture.palette, palette, sizeof picture.palette);
  picture.paletteEntries = paletteEntries;
  picture.path = path;
  picture.bits = std::move(bits);
  picture.ring = std::move(ring);
  picture.viewRow = viewRow;
  picture.heldRow = heldRow;
  picture.pixelsPerByte = pixelsPerByte;
  picture.stamp = stamp;
  picture.factor = source.factor;
  picture.levelOf = PixelSize{source.width, source.height};
  picture.map = std::move(map);
  picture.open = true;
  const PixelSize shown = PictureSizeLocked();
  SetShownPictureSize(shown.width, shown.height);
  return 1;
}

int ReadVisibleRows() {
  if (!MapPictureOpen()) return 0;
  const ViewHold view = TryTakeView(ViewOwner::UserCommand);
  if (!view) return 0;
  int result = 0;
  {
    std::lock_guard<std::mutex> lock(pictureMutex);
    if (picture.open) {
      UpdateView();
      result = 1;
    }
  }
  return result;
}

void CloseMapPicture() {
  g.mapLoaded.store(0);
  bool wasOpen = false;
  {
    std::lock_guard<std::mutex> lock(pictureMutex);
    wasOpen = picture.open;
    ReleasePicture();
  }
  // The window still shows the closed picture: the repaint clears the map area unless a
  // picture is shown again by then.
  if (wasOpen && HasUi()) ui().InvalidateWindow();
}

void ClampScroll() {
  std::lock_guard<std::mutex> lock(pictureMutex);
  if (!picture.open) return;
  const int32_t fileWidth = PictureSizeLocked().width;
  const int32_t fileHeight = PictureSizeLocked().height;
  const int32_t viewWidth = picture.viewInfo.width * picture.factor;
  const int32_t viewHeight = picture.viewInfo.height * picture.factor;
  auto clamp = [](std::atomic<int32_t>& scroll, int32_t view, int32_t file) {
    int32_t s = scroll.load();
    if (s < 0) s = 0;
    if (static_cast<int64_t>(s) + view > file) s = file - view;
    if (view > file) s = 0;
    scroll.store(s);
  };
  clamp(g.mapView.scrollX, viewWidth, fileWidth);
  clamp(g.mapView.scrollY, viewHeight, fileHeight);
}

bool MapPictureOpen() {
  std::lock_guard<std::mutex> lock(pictureMutex);
  return picture.open;
}

PixelSize OpenPictureSize() {
  std::lock_guard<std::mutex> lock(pictureMutex);
  if (!picture.open) return {};
  return PictureSizeLocked();
}

PixelSize ViewBitmapSize() {
  std::lock_guard<std::mutex> lock(pictureMutex);
  if (!picture.open) return {};
  return {picture.viewInfo.width * picture.factor, picture.viewInfo.height * picture.factor};
}

PixelSize ViewBitmapSizeFor(int32_t areaWidth, int32_t areaHeight, float scale) {
  const float scaledWidth = static_cast<float>(areaWidth) * scale;
  const float scaledHeight = static_cast<float>(areaHeight) * scale;
  // A view no window could need (or a scale that is no number) gets no bitmap; tested before
  // the conversion, which is undefined for values beyond the integer's range.
  if (!(scaledWidth > 0.0f && scaledWidth < 2147483648.0f) ||
      !(scaledHeight > 0.0f && scaledHeight < 2147483648.0f))
    return {};
  // A map area that is there keeps at least one picture pixel each way, however far it is
  // zoomed in: a view of 0 pixels would close the picture when the window shrinks.
  int64_t width = std::max<int64_t>(1, static_cast<int64_t>(scaledWidth));
  if (width % 8 != 0) width += 8 - width % 8;
  const int64_t height = std::max<int64_t>(1, static_cast<int64_t>(scaledHeight));
  if (width > INT32_MAX || height > INT32_MAX) return {};
  return {static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

bool WithViewBitmap(const std::function<void(const BitmapView&)>& draw) {
  std::lock_guard<std::mutex> lock(pictureMutex);
  if (!picture.open) return false;
  BitmapView view;
  view.width = picture.viewInfo.width;
  view.height = picture.viewInfo.height;
  view.bitsPerPixel = picture.layout.bitCount;
  // The view is the part of the held rows from `skip` on; before the first read, their start.
  const HeldRows& held = picture.held;
  view.stride = picture.heldRow;
  if (held.valid && held.direct) {
    view.bits = DirectRows(held);
    view.stride = picture.layout.stride;
  } else if (picture.ring.IsMade()) {
    view.bits = picture.ring.data() + picture.ringBase;
  } else {
    view.bits = picture.bits.data() + (held.valid ? held.skip - held.first : 0);
  }
  view.palette = picture.palette;
  view.paletteCount = picture.paletteEntries;
  view.generation = picture.generation;
  draw(view);
  return true;
}

int32_t ViewReduction() {
  std::lock_guard<std::mutex> lock(pictureMutex);
  return picture.open ? picture.factor : 1;
}

size_t MapPictureMemoryBytes() {
  std::lock_guard<std::mutex> lock(pictureMutex);
  if (!picture.open) return 0;
  return picture.bits.capacity() + picture.ring.size() + sizeof picture.fileInfo + sizeof picture.viewInfo +
         sizeof picture.palette;
}

std::u16string OpenPicturePath() {
  std::lock_guard<std::mutex> lock(pictureMutex);
  return picture.open ? picture.path : std::u16string();
}

}  // namespace vm

namespace vm {

PictureBytesTaken MapPictureBytesTaken() {
  std::lock_guard<std::mutex> lock(pictureMutex);
  return bytesTaken;
}

void SetPictureMapping(bool allowed) {
  std::lock_guard<std::mutex> lock(pictureMutex);
  mappingAllowed = allowed;
  if (picture.open) MapFile();
}

bool PictureMapped() {
  std::lock_guard<std::mutex> lock(pictureMutex);
  return picture.open && picture.map.IsMapped();
}

}  // namespace vm
