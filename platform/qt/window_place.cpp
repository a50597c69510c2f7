/*
 * Packs a window's position, size and full-screen state into a fixed-size record and unpacks it
 * again. Both directions share the same byte offsets, so a field moved in one must move in the
 * other. Decoding refuses a bad record whole instead of repairing it.
 */
#include "platform/qt/window_place.h"

namespace vm {

namespace {

constexpr uint8_t MARK[4] = {'V', 'M', 'W', '1'};
constexpr uint8_t FULL_SCREEN = 0x01;

// Shifts make the byte order independent of the host: -2 is stored as FE FF FF FF.
void PutS32(uint8_t* at, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t GetS32(const uint8_t* at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(at[i]) << (8 * i);
  return static_cast<int32_t>(v);
}

}  // namespace

std::array<uint8_t, WINDOW_PLACE_BYTES> EncodeWindowPlace(const WindowPlace& place) {
  std::array<uint8_t, WINDOW_PLACE_BYTES> b{};
  for (int i = 0; i < 4; ++i) b[i] = MARK[i];
  PutS32(&b[4], place.x);
  PutS32(&b[8], place.y);
  PutS32(&b[12], place.width);
  PutS32(&b[16], place.height);
  b[20] = place.fullScreen ? FULL_SCREEN : 0;
  return b;
}

std::optional<WindowPlace> DecodeWindowPlace(const std::vector<uint8_t>& bytes) {
  if (bytes.size() != WINDOW_PLACE_BYTES) return std::nullopt;
  for (int i = 0; i < 4; ++i)
    if (bytes[i] != MARK[i]) return std::nullopt;
  // An unknown flag bit rejects the record: 0x03 fails although bit 0 is valid.
  if ((bytes[20] & ~FULL_SCREEN) != 0) return std::nullopt;
  WindowPlace place;
  place.x = GetS32(&bytes[4]);
  place.y = GetS32(&bytes[8]);
  place.width = GetS32(&bytes[12]);
  place.height = GetS32(&bytes[16]);
  place.fullScreen = (bytes[20] & FULL_SCREEN) != 0;
  // Encoding does not test this, so a width of 99 is written but reads back as nullopt.
  if (place.width < WINDOW_PLACE_MIN_SIZE || place.height < WINDOW_PLACE_MIN_SIZE)
    return std::nullopt;
  return place;
}

}  // namespace vm
