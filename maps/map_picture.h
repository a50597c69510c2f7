// The open map picture and the view onto it. The picture is a 16- or 256-colour BMP file that
// may be far larger than the screen: it stays open, and only the rows of the part of the
// picture that the window shows at the current zoom are held in memory, each with a margin of
// half its length on either side. They are read from the file once and kept: a redraw of a
// view that has not moved reads nothing, a scroll reads only the strip it brings into view (a
// sideways one that leaves the margin on its side reads that margin along with it, so that
// the next small sideways scrolls read no columns at all), and a picture file that was
// written since (its size or modification time changed) is read afresh.
//
// The view geometry is g.mapView (core/state.h): `scale` picture pixels per window pixel,
// `scrollX`, `scrollY` the picture pixel at the window's top-left corner.
//
// Threads: the user-interface thread, the position worker, the playback thread and the map
// check thread all move and redraw the view. Row reads and renders run under the view's owner
// (core/cooperation.h): the caller's own hold, or one they take at once; they skip their work
// when another owner holds the view. The picture's own data is
// also guarded by a mutex inside this file, so that a picture closed by one thread is never
// read by another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui.h"

namespace vm {

// Opens the picture at `path` and builds the view bitmap for the current client size and
// scale. 1 opened, 0 not: a file that cannot be opened gives 0 silently, a picture that
// cannot be shown is refused with a message box titled "Load error" (the text says why, for
// example "Picture must be 256 or 16 colors"), and nothing stays open or allocated. Reads no
// pixels, so it costs the same for any picture size, and leaves mapLoaded alone. A pixel
// whose index lies beyond a short palette shows the palette's last colour. A picture still open is
// replaced once the new one has opened (the sequences close it before).
int OpenMapPicture(const WChar* path);

// Brings the view bitmap to the current g.mapView. 0 when no picture is open or the view lock
// was held, else 1. A picture smaller than the view sits at its top left, with bands of the
// byte 0xFF to its right and below it. What the bitmap already holds of the new view is kept
// (moved, for a scroll) and only the rest is read from the file; the bitmap comes out byte for
// byte as a read of the whole view would make it. The file is asked for its size and
// modification time on every call; when either changed, or the file was written in the last
// few seconds (its time may not move for a second write), the header and the whole view are
// read again. A header rewritten as a picture of another size is taken; one of another depth,
// or no picture at all, shows the band until the file changes again.
int ReadVisibleRows();

// Releases the view bitmap and closes the picture file; mapLoaded becomes 0.
void CloseMapPicture();

// Keeps scrollX and scrollY inside the picture; nothing when no picture is open.
void ClampScroll();

bool MapPictureOpen();

struct PixelSize {
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const PixelSize&) const = default;
};
// The open picture's size in pixels, 0 by 0 when none is open.
PixelSize OpenPictureSize();
// The view bitmap's size in picture pixels (its width a multiple of 8 pixels of the file it is
// read from), 0 by 0 when none.
PixelSize ViewBitmapSize();
// The view bitmap a map area of `areaWidth` by `areaHeight` window pixels needs at `scale`
// picture pixels per window pixel: the area times the scale, truncated but at least 1 each
// way, the width rounded up to a multiple of 8 so that a row of either depth is a whole number
// of 32-bit words. 0 by 0 for an empty area or a scale that is no positive number.
PixelSize ViewBitmapSizeFor(int32_t areaWidth, int32_t areaHeight, float scale);

// The path the open picture was opened from, empty when none is open.
std::u16string OpenPicturePath();

// Bytes of pixel rows taken from picture files since the program started, whatever the
// picture: what the redraws have cost in reading. `copied` came from memory maps, `read`
// from read calls (which the system counts too).
struct PictureBytesTaken {
  uint64_t copied = 0;
  uint64_t read = 0;
  uint64_t total() const { return copied + read; }
};
PictureBytesTaken MapPictureBytesTaken();

// The rows of the open picture are copied from a memory map of its file, not read with a
// system call each; a file the system will not map is read a row at a time instead, with the
// same result. SetPictureMapping(false) reads every picture that way (the open one at once),
// true maps them again. PictureMapped: a picture is open and mapped.
void SetPictureMapping(bool allowed);
bool PictureMapped();

// Runs `draw` with the view bitmap while the picture cannot be closed; false (and `draw` not
// called) when no picture is open. The bitmap is the view's part of the held rows: its stride
// is longer than its rows, and only its rows' own bytes may be read. Its generation changes whenever its bits or palette change
// (a row read that changed anything, an open, a close) and never comes back, not even for
// another picture; a row read that changed nothing keeps it.
bool WithViewBitmap(const std::function<void(const BitmapView&)>& draw);

// Picture pixels in each pixel of the view bitmap, each way: 1, or beyond 25% the factor of
// the overview level the rows are read from (maps/overview.h).
int32_t ViewReduction();

// Bytes of memory the open picture holds (the held rows, about twice the view bitmap, and the
// headers): bounded by the window, whatever the picture's size.
size_t MapPictureMemoryBytes();

}  // namespace vm
