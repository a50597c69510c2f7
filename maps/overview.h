// The overview of a map picture: reductions of it by 2, 4, 8, ... (each level half the one
// before, each way), so that the view beyond 25% reads a level of about the window's size
// instead of rows of the whole picture. The levels are BMP files of 256 colours with the
// picture's own palette, read like the picture itself (only the view's rows, so that the
// memory stays bounded by the window), kept in the user's cache folder
// ($XDG_CACHE_HOME/vellomap, else ~/.cache/vellomap) under names made from the picture's
// path, and beside them an index that names the picture's size and last write. A picture
// written since, or a cache that does not read back whole, is not used: the overview is built
// again.
//
// Glossary:
//   level     one reduction: a factor (2, 4, 8, ...) and its BMP file; level pixel (x, y)
//             covers picture pixels factor x to factor (x + 1) - 1, likewise y.
//   reduction the colour of a level pixel: the mean (red, green, blue each, rounded) of the
//             colours of the up to four pixels of the level before (the picture, for the
//             first) it covers, and then the palette entry nearest to that mean (by squared
//             distance in red, green and blue; the lowest index of equals).
//   index     the file that says the levels are whole: the picture's path, size and time,
//             and each level's size, with a checksum.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "maps/map_picture.h"
#include "platform/wide.h"

namespace vm {

// The last level is the first whose larger side is at most this many pixels.
inline constexpr int32_t SMALLEST_LEVEL_SIDE = 256;

// The caption of the progress box of a build, and its line of text.
inline constexpr const WChar* OVERVIEW_CAPTION = u"Overview";
inline constexpr const WChar* OVERVIEW_BUILDING_TEXT = u"Making the overview of the map...";

// The folder the overviews are kept in (not created here).
std::string OverviewCacheFolder();

// One level of a picture's overview.
struct OverviewLevel {
  int32_t factor = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::string hostPath;  // the level's BMP file
};

// The levels of the overview of the picture at `path` (a store path or a host path) as it is
// now: all of them, when the cache holds an overview of this picture, of its present size and
// last write, whose files are all there and whole; none otherwise. `picture`, when given,
// receives the picture's size the index names.
std::vector<OverviewLevel> ValidOverview(const WChar* path, PixelSize* picture = nullptr);

enum class OverviewResult { Built, Cancelled, Failed };

// Builds the overview of the picture at `path` into the cache, replacing one of an earlier
// version of the picture. `progress` is told the part done (0 to 1) now and then and returns
// false to cancel. Every file is written beside its place and put there only when all are
// done: a cancel or a failure leaves no file of this build in the cache (an overview that
// was there and valid stays). Any thread; reads only the picture and the cache.
OverviewResult BuildOverview(const WChar* path, const std::function<bool(double)>& progress);

// The overview of `path` built when the cache holds none, under the progress box (with its
// "Cancel"). True when a valid overview is there afterwards. User-interface thread.
bool EnsureOverview(const WChar* path);

// What OpenMapPicture reads the picture at `path` from at `scale`: the picture itself
// (factor 1) up to 4.0; beyond, the level of ReductionForScale, or no file at all (an empty
// path, which does not open) when the overview is not valid: rows of the whole picture would
// not fit in memory.
struct PictureSource {
  std::u16string path;  // the file to read the rows from
  int32_t factor = 1;   // picture pixels per pixel of that file, each way
  int32_t width = 0;    // the picture's own size, for a level (factor beyond 1)
  int32_t height = 0;
};
PictureSource PictureSourceFor(const WChar* path, float scale);

// Where the view bitmap of a level (`factor` picture pixels in each of its pixels, the view
// starting at picture pixel (scrollX, scrollY)) is stretched so that every picture pixel
// lands where the positions' conversion puts it at `scale`: a rectangle of the bitmap's size
// times factor / scale window pixels, moved left and up by the part of a level pixel the
// scroll lies inside it. For factor 1, the whole map area (areaWidth by areaHeight), as ever.
Rect ViewStretchTarget(int32_t bitmapWidth, int32_t bitmapHeight, int32_t factor, float scale,
                       int32_t scrollX, int32_t scrollY, int32_t areaWidth, int32_t areaHeight);

// A zoom step chosen (any scale; a menu item, the wheel): beyond 4.0 the overview of the map
// shown is built first when needed (with the best-map switch held off, so that the map stays
// the one it is built for); a cancelled or failed build drops the zoom. Then as ZoomCommand.
// User-interface thread.
void ZoomToScale(float scale);

// "Whole map": ZoomToScale at WholeMapScale of the map shown and the map area, the view at
// the picture's top-left corner. User-interface thread.
void WholeMapCommand();

}  // namespace vm
