// Little-endian byte order, one byte at a time: records are never written as structs.
#pragma once

#include <cstdint>
#include <cstring>

namespace vm {

// Reads and writes fixed-width values at any alignment and on either host byte order; the signed,
// float and double forms go through the 32-bit pair. Nothing checks a length, so the caller must
// provide all 2, 4 or 8 bytes.
inline uint16_t GetLeU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t GetLeU32(const uint8_t* p) {
  // Widened before shifting, so a top byte of 0x80 or more never reaches int's sign bit: 01 02 03
  // 84 gives 0x84030201.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t GetLeS32(const uint8_t* p) { return static_cast<int32_t>(GetLeU32(p)); }
inline float GetLeF32(const uint8_t* p) {
  uint32_t u = GetLeU32(p);
  float f;
  // Copies the bits unconverted; a pointer cast would break the aliasing rules.
  std::memcpy(&f, &u, 4);
  return f;
}
inline double GetLeF64(const uint8_t* p) {
  uint64_t u = static_cast<uint64_t>(GetLeU32(p)) | (static_cast<uint64_t>(GetLeU32(p + 4)) << 32);
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}

inline void PutLeU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLeU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void PutLeS32(uint8_t* p, int32_t v) { PutLeU32(p, static_cast<uint32_t>(v)); }
inline void PutLeF32(uint8_t* p, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  PutLeU32(p, u);
}
inline void PutLeF64(uint8_t* p, double d) {
  uint64_t u;
  std::memcpy(&u, &d, 8);
  // Low half first, as GetLeF64 joins them.
  PutLeU32(p, static_cast<uint32_t>(u));
  PutLeU32(p + 4, static_cast<uint32_t>(u >> 32));
}

}  // namespace vm
