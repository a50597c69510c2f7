#include "maps/map_picture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "maps/bmp_header.h"
#include "platform/files.h"
#include "shell/state.h"

namespace vm {
namespace {

// The byte of the bands beside and below a picture smaller than the view: palette index 255,
// or two pixels of index 15.
constexpr uint8_t BAND_BYTE = 0xFF;

// Bytes read at a time while checking a picture's pixels against a short palette.
constexpr size_t CHECK_CHUNK = 64 * 1024;

// The open picture. Guarded by pictureMutex: written by OpenMapPicture and CloseMapPicture,
// read by ReadVisibleRows, ClampScroll and the renderer, on whichever thread runs them.
struct MapPicture {
  bool open = false;
  File file;
  BmpLayout layout;     // where the palette and the rows lie in the file
  BitmapInfo fileInfo;  // the picture's header, image size and colours used rewritten
  BitmapInfo viewInfo;  // the view bitmap's header: its own width, height and image size
  // The view bitmap's colour table: the picture's palette, the entries it lacks left zero.
  std::array<uint8_t, MAX_PALETTE_ENTRIES * PALETTE_ENTRY_SIZE> palette{};
  std::vector<uint8_t> bits;  // the view's rows, bottom row first
  int32_t pixelsPerByte = 0;
};

std::mutex pictureMutex;
MapPicture picture;

// The last picture whose pixels were found inside its short palette, so that a zoom change,
// which reopens the same file, does not read the whole picture again. Guarded by
// checkedMutex.
struct CheckedPicture {
  std::string hostPath;
  int64_t fileSize = -1;
  std::array<uint8_t, BMP_HEAD_SIZE> head{};
};
std::mutex checkedMutex;
CheckedPicture checkedPicture;

struct WaitCursor {
  WaitCursor() { BeginWaitCursor(); }
  ~WaitCursor() { EndWaitCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

void Refuse(BmpRefusal refusal) {
  if (HasUi()) ui().MessageBox(BmpRefusalText(refusal), u"Load error", MB_OK);
}

// Every pixel of the picture against its palette, reading a bounded chunk at a time.
BmpRefusal CheckIndices(File& file, const BmpLayout& layout) {
  std::vector<uint8_t> chunk(std::min<size_t>(layout.rowBytes, CHECK_CHUNK));
  for (int64_t row = 0; row < layout.height; ++row) {
    const int64_t at = static_cast<int64_t>(layout.rowsOffset) + row * layout.stride;
    if (file.Seek(at, SeekFrom::Begin) != at) return BmpRefusal::ShortFile;
    int64_t pixelsLeft = layout.width;
    size_t bytesLeft = layout.rowBytes;
    while (bytesLeft > 0) {
      const size_t n = std::min(bytesLeft, chunk.size());
      if (file.Read(chunk.data(), n) != n) return BmpRefusal::ShortFile;
      const int64_t pixels =
          std::min<int64_t>(pixelsLeft, static_cast<int64_t>(n) * layout.pixelsPerByte);
      if (!RowIndicesInPalette(chunk.data(), static_cast<int32_t>(pixels), layout.bitCount,
                               layout.colours))
        return BmpRefusal::IndexOutsidePalette;
      pixelsLeft -= pixels;
      bytesLeft -= n;
    }
  }
  return BmpRefusal::None;
}

BmpRefusal CheckIndicesOnce(File& file, const BmpLayout& layout, const WChar* path,
                            const uint8_t* head) {
  const std::string hostPath = HostPath(path);
  const int64_t size = file.Size();
  {
    std::lock_guard<std::mutex> lock(checkedMutex);
    if (checkedPicture.hostPath == hostPath && checkedPicture.fileSize == size &&
        std::memcmp(checkedPicture.head.data(), head, BMP_HEAD_SIZE) == 0)
      return BmpRefusal::None;
  }
  const BmpRefusal refusal = CheckIndices(file, layout);
  if (refusal == BmpRefusal::None) {
    std::lock_guard<std::mutex> lock(checkedMutex);
    checkedPicture.hostPath = hostPath;
    checkedPicture.fileSize = size;
    std::memcpy(checkedPicture.head.data(), head, BMP_HEAD_SIZE);
  }
  return refusal;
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
  picture.palette.fill(0);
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

int OpenMapPicture(const WChar* path) {
  WaitCursor waitCursor;
  File file;
  if (!file.Open(path, OpenMode::ReadExisting)) return 0;
  const int64_t fileSize = file.Size();
  uint8_t head[BMP_HEAD_SIZE] = {};
  const size_t headCount = file.Read(head, sizeof head);

  BmpLayout layout;
  BmpRefusal refusal = DecodeBmpLayout(head, headCount, fileSize < 0 ? 0 : fileSize, layout);
  if (refusal != BmpRefusal::None) {
    Refuse(refusal);
    return 0;
  }

  std::array<uint8_t, MAX_PALETTE_ENTRIES * PALETTE_ENTRY_SIZE> palette{};
  const size_t paletteBytes = static_cast<size_t>(layout.colours) * PALETTE_ENTRY_SIZE;
  const int64_t paletteAt = static_cast<int64_t>(layout.paletteOffset);
  if (file.Seek(paletteAt, SeekFrom::Begin) != paletteAt ||
      file.Read(palette.data(), paletteBytes) != paletteBytes) {
    Refuse(BmpRefusal::ShortFile);
    return 0;
  }
  if (layout.colours < PaletteSize(layout.info)) {
    refusal = CheckIndicesOnce(file, layout, path, head);
    if (refusal != BmpRefusal::None) {
      Refuse(refusal);
      return 0;
    }
  }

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
  picture.palette = palette;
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
  std::lock_guard<std::mutex> lock(pictureMutex);
  ReleasePicture();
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
  int64_t width = static_cast<int64_t>(scaledWidth);
  if (width % 8 != 0) width += 8 - width % 8;
  const int64_t height = static_cast<int64_t>(scaledHeight);
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return {};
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
  view.palette = picture.palette.data();
  view.paletteCount = PaletteSize(picture.layout.info);
  draw(view);
  return true;
}

size_t MapPictureMemoryBytes() {
  std::lock_guard<std::mutex> lock(pictureMutex);
  if (!picture.open) return 0;
  return picture.bits.capacity() + sizeof picture.fileInfo + sizeof picture.viewInfo +
         picture.palette.size();
}

}  // namespace vm
