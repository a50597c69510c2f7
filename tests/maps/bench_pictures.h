// What the map benchmarks share: large pictures written as sparse files, and the view bitmap
// copied into memory of its own for the in-memory reference.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "maps/map_picture.h"

namespace vm::bench {

// A BMP of `width` x `height` pixels at `bitCount` (4 or 8) bits at host path `path`, its
// rows stored bottom row first (or top row first): headers and a palette (colour i green i),
// then a hole that reads as index 0. Dated an hour back: the reader reads a file written in
// the last few seconds whole every time.
inline void WriteSparsePicture(const std::string& path, int32_t width, int32_t height,
                               int bitCount, bool topDown = false) {
  const uint32_t colours = bitCount == 8 ? 256 : 16;
  const uint64_t stride = ((static_cast<uint64_t>(bitCount) * width + 31) >> 5) * 4;
  const uint32_t rowsAt = 54 + 4 * colours;
  std::vector<uint8_t> head(rowsAt, 0);
  head[0] = 'B';
  head[1] = 'M';
  PutLeU32(&head[10], rowsAt);
  PutLeU32(&head[14], 40);
  PutLeS32(&head[18], width);
  PutLeS32(&head[22], topDown ? -height : height);
  PutLeU16(&head[26], 1);
  PutLeU16(&head[28], static_cast<uint16_t>(bitCount));
  for (uint32_t i = 0; i < colours; ++i) head[54 + 4 * i + 1] = static_cast<uint8_t>(i);
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
  }
  std::filesystem::resize_file(path, rowsAt + stride * static_cast<uint64_t>(height));
  std::filesystem::last_write_time(
      path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
}

// The open picture's view bitmap as it now is, its rows copied into `memory` without gaps: a
// view of the same pixels held in memory, valid while `memory` is.
inline BitmapView CopyOfViewBitmap(std::vector<uint8_t>& memory) {
  BitmapView copied;
  memory.clear();
  WithViewBitmap([&](const BitmapView& v) {
    const size_t rowBytes = static_cast<size_t>(v.width) * static_cast<size_t>(v.bitsPerPixel) / 8;
    for (int32_t r = 0; r < v.height; ++r)
      memory.insert(memory.end(), v.bits + static_cast<size_t>(r) * v.stride,
                    v.bits + static_cast<size_t>(r) * v.stride + rowBytes);
    copied = v;
    copied.stride = rowBytes;
  });
  copied.bits = memory.data();
  return copied;
}

}  // namespace vm::bench
