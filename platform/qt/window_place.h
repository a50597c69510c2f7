// "\Window.set": where the main window was and how large, kept from one run to the next.
// 21 bytes, little-endian: "VMW1", then x, y, width, height of the client area on the
// desktop (device-independent pixels) as signed 32-bit integers, and a
// flags byte (bit 0: full screen). A file of any other size or mark, or with a size below
// the minimum, is no place.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace vm {

struct WindowPlace {
  int32_t x = 0, y = 0;
  int32_t width = 0, height = 0;
  bool fullScreen = false;
  bool operator==(const WindowPlace&) const = default;
};

inline constexpr size_t WINDOW_PLACE_BYTES = 21;
// Smaller than this a window shows no map worth the name: such a file is taken as damaged.
inline constexpr int32_t WINDOW_PLACE_MIN_SIZE = 100;

std::array<uint8_t, WINDOW_PLACE_BYTES> EncodeWindowPlace(const WindowPlace& place);
std::optional<WindowPlace> DecodeWindowPlace(const std::vector<uint8_t>& bytes);

}  // namespace vm
