#include "maps/map_picture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "core/menus.h"
#include "core/state.h"
#include "maps/bmp_header.h"
#include "platform/files.h"

namespace vm {
namespace {

// The byte of the bands beside and below a picture smaller than the view: palette index 255,
// or two pixels of index 15.
constexpr uint8_t BAND_BYTE = 0xFF;

// The open picture. Guarded by pictureMutex: written by OpenMapPicture and CloseMapPicture,
// read by ReadVisibleRows, ClampScroll and the renderer, on whichever thread runs them.
struct MapPicture {
  bool open = false;
  File file;
  BmpLayout layout;     // where the palette and the rows lie in the file
  BitmapInfo fileInfo;  // the picture's header, image size and colours used rewritten
  BitmapInfo viewInfo;  // the view bitmap's header: its own width, height and image size
  // The view bitmap's colour table: the picture's palette, and for every index the depth
  // allows beyond it the last declared colour (FillColourTable).
  uint8_t palette[MAX_PALETTE_ENTRIES * PALETTE_ENTRY_SIZE] = {};
  int paletteEntries = 0;     // 16 or 256
  std::u16string path;        // as given to OpenMapPicture
  std::vector<uint8_t> bits;  // the view's rows, bottom row first
  int32_t pixelsPerByte = 0;
};

std::mutex pictureMutex;
MapPicture picture;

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
  picture.bits.clear();
  picture.bits.shrink_to_fit();
  picture.file.Close();
  picture.layout = BmpLayout{};
  picture.fileInfo = BitmapInfo{};
  picture.viewInfo = BitmapInfo{};
  std::memset(picture.palette, 0, sizeof picture.palette);
  picture.paletteEntries = 0;
  picture.path.clear();
  picture.pixelsPerByte = 0;
}

// One view row of `viewRow` bytes from picture row `y`, starting `skipBytes` into the stored
// row; what the picture does not fill (rows outside it, the part right of its last pixel)
// becomes the band. pictureMutex held.
void ReadViewRow(uint8_t* row, size_t viewRow, int64_t y, size_t skipBytes) {
  const BmpLayout& f = picture.layout;
  size_t copied = 0;
  if (y >= 0 && y < f.height && skipBytes < f.rowBytes) {
    const int64_t fileRow = f.topDown ? y : f.height - 1 - y;
    const int64_t at =
        static_cast<int64_t>(f.rowsOffset) + fileRow * f.stride + static_cast<int64_t>(skipBytes);
    const size_t n = std::min(viewRow, static_cast<size_t>(f.rowBytes) - skipBytes);
    if (picture.file.Seek(at, SeekFrom::Begin) == at) copied = picture.file.Read(row, n);
    // A 16-colour picture of odd width: the low half of its last byte is padding.
    if (copied == n && f.pixelsPerByte == 2 && (f.width % 2) == 1 && skipBytes + n == f.rowBytes &&
        n > 0)
      row[n - 1] |= 0x0F;
  }
  std::memset(row + copied, BAND_BYTE, viewRow - copied);
}

}  // namespace

bool TryTakeView() {
  int32_t expected = 0;
  return g.viewBusy.compare_exchange_strong(expected, 1);
}

void ReleaseView() { g.viewBusy.store(0); }

bool TakeViewWhenFree() {
  for (;;) {
    if (WaitForView() == 0) return false;
    if (TryTakeView()) return true;
  }
}

void TakeViewBack() {
  // A holder that keeps the view past the wait is overruled: the mode owns the view.
  if (!TakeViewWhenFree()) g.viewBusy.store(1);
}

int OpenMapPicture(const WChar* path) {
  WaitCursor waitCursor;
  File file;
  if (!file.Open(path, OpenMode::ReadExisting)) return 0;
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
  const PixelSize view = ViewBitmapSizeFor(client.right, client.bottom - g.reservedBottom.load(),
                                           g.mapView.scale.load());
  if (view.width <= 0 || view.height <= 0) return 0;
  const int64_t viewWidth = view.width, viewHeight = view.height;
  const int32_t pixelsPerByte = layout.pixelsPerByte;
  const uint64_t viewBytes =
      static_cast<uint64_t>(viewWidth / pixelsPerByte) * static_cast<uint64_t>(viewHeight);
  if (viewBytes > UINT32_MAX) return 0;

  std::vector<uint8_t> bits;
  try {
    bits.assign(static_cast<size_t>(viewBytes), BAND_BYTE);
  } catch (const std::bad_alloc&) {
    return 0;
  }

  BitmapInfo viewInfo = layout.info;
  viewInfo.width = static_cast<int32_t>(viewWidth);
  viewInfo.height = static_cast<int32_t>(viewHeight);
  viewInfo.imageSize = static_cast<uint32_t>(viewWidth * viewHeight);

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
  picture.pixelsPerByte = pixelsPerByte;
  picture.open = true;
  return 1;
}

int ReadVisibleRows() {
  if (!MapPictureOpen() || !TryTakeView()) return 0;
  {
    std::lock_guard<std::mutex> lock(pictureMutex);
    if (!picture.open) {
      ReleaseView();
      return 0;
    }
    const int32_t fileWidth = picture.layout.width;
    const int32_t fileHeight = picture.layout.height;
    const int32_t viewWidth = picture.viewInfo.width;
    const int32_t viewHeight = picture.viewInfo.height;
    const int32_t ppb = picture.pixelsPerByte;
    const int32_t scrollX = g.mapView.scrollX.load();
    const int32_t scrollY = g.mapView.scrollY.load();
    const size_t viewRow = static_cast<size_t>(viewWidth / ppb);

    // The first byte of each stored row to copy; for a 16-colour picture an odd scrollX
    // starts the view one picture pixel to the left.
    const size_t skipBytes =
        viewWidth < fileWidth ? static_cast<size_t>(std::max(scrollX, 0) / ppb) : 0;
    const int32_t pad = viewHeight > fileHeight ? viewHeight - fileHeight : 0;
    for (int32_t i = 0; i < viewHeight; ++i) {  // view rows from the bottom
      uint8_t* row = picture.bits.data() + static_cast<size_t>(i) * viewRow;
      if (i < pad) {
        std::memset(row, BAND_BYTE, viewRow);
        continue;
      }
      const int64_t y = viewHeight < fileHeight ? static_cast<int64_t>(scrollY) + viewHeight - 1 - i
                                                : static_cast<int64_t>(fileHeight) - 1 - (i - pad);
      ReadViewRow(row, viewRow, y, skipBytes);
    }
  }
  ReleaseView();
  return 1;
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
  const int32_t fileWidth = picture.layout.width;
  const int32_t fileHeight = picture.layout.height;
  const int32_t viewWidth = picture.viewInfo.width;
  const int32_t viewHeight = picture.viewInfo.height;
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
  return {picture.layout.width, picture.layout.height};
}

PixelSize ViewBitmapSize() {
  std::lock_guard<std::mutex> lock(pictureMutex);
  if (!picture.open) return {};
  return {picture.viewInfo.width, picture.viewInfo.height};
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
  view.bits = picture.bits.data();
  view.stride = static_cast<size_t>(picture.viewInfo.width / picture.pixelsPerByte);
  view.palette = picture.palette;
  view.paletteCount = picture.paletteEntries;
  draw(view);
  return true;
}

size_t MapPictureMemoryBytes() {
  std::lock_guard<std::mutex> lock(pictureMutex);
  if (!picture.open) return 0;
  return picture.bits.capacity() + sizeof picture.fileInfo + sizeof picture.viewInfo +
         sizeof picture.palette;
}

std::u16string OpenPicturePath() {
  std::lock_guard<std::mutex> lock(pictureMutex);
  return picture.open ? picture.path : std::u16string();
}

}  // namespace vm
