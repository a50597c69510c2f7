// What the best-map switch adds to the choice of the most detailed map, each off unless the
// file "\BestMap.set" in the root of the store turns it on: with every one off the switch
// chooses exactly as it always has.
//
// "\BestMap.set": 12 bytes, three little-endian int32:
//   0  lookAheadSeconds  0 (off) or 1..600: a more detailed map is taken only when the
//                        position that many seconds ahead along the course and speed is also
//                        on it
//   4  marginPixels      0 (off) or 1..100: a more detailed map is taken while the map shown
//                        still shows the position only once the position is that many
//                        pixels inside it
//   8  showReason        0 or 1: the reason for a switch is shown over the map for a few
//                        seconds ("More detailed map: town.map (1:5,000)")
// A missing file, one of another size or with a value out of range is ignored (all off).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vm {

struct BestMapOptions {
  int32_t lookAheadSeconds = 0;
  int32_t marginPixels = 0;
  int32_t showReason = 0;
  bool operator==(const BestMapOptions&) const = default;
};

inline constexpr size_t BEST_MAP_OPTIONS_SIZE = 12;
inline constexpr int32_t MOST_LOOK_AHEAD_SECONDS = 600;
inline constexpr int32_t MOST_MARGIN_PIXELS = 100;

// Encoding of the file, byte by byte. Decode: false (and all off) for a damaged record.
void EncodeBestMapOptions(const BestMapOptions& options, uint8_t* out);
bool DecodeBestMapOptions(const uint8_t* in, size_t count, BestMapOptions& options);

// The options in effect: the file read again whenever its stamp changes. Any thread.
BestMapOptions CurrentBestMapOptions();

// Saves the options (through the atomic replace); they are in effect at once. False when the
// file could not be written (the options in effect stay as they were).
bool SaveBestMapOptions(const BestMapOptions& options);

}  // namespace vm
