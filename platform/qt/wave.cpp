/*
 * Walks the chunks of a WAVE file held in memory, noting where the format and sample bodies lie,
 * and checks the format fields only after the walk, so either chunk may come first. If a chunk
 * repeats, the last one met counts. Nothing is copied: the result points into the caller's bytes,
 * which must outlive it.
 */
#include "platform/qt/wave.h"

#include <cstring>

namespace vm {

namespace {

uint16_t GetLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t GetLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
bool IsTag(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

constexpr uint16_t FORMAT_PCM = 1;
constexpr size_t FMT_MIN_BYTES = 16;  // format tag, channels, rate, byte rate, align, bits

}  // namespace

std::optional<WavePcm> ParseWave(const uint8_t* data, size_t size) {
  if (data == nullptr || size < 12 || !IsTag(data, "RIFF") || !IsTag(data + 8, "WAVE"))
    return std::nullopt;
  // The RIFF length counts from byte 8; a file longer than it ends where it says.
  size_t end = size;
  uint32_t riffLength = GetLe32(data + 4);
  // A length under 4 or beyond the buffer is ignored in favour of `size`. Either way `end` is at
  // least 12, so `end - pos` cannot wrap.
  if (riffLength >= 4 && riffLength <= size - 8) end = 8 + static_cast<size_t>(riffLength);

  const uint8_t* format = nullptr;
  const uint8_t* samples = nullptr;
  size_t sampleBytes = 0;
  size_t pos = 12;
  while (end - pos >= 8) {
    const uint8_t* header = data + pos;
    size_t length = GetLe32(header + 4);
    size_t body = pos + 8;
    size_t available = end - body;
    if (IsTag(header, "fmt ")) {
      if (length < FMT_MIN_BYTES || length > available) return std::nullopt;
      format = data + body;
    } else if (IsTag(header, "data")) {
      samples = data + body;
      sampleBytes = length < available ? length : available;
      if (length >= available) break;  // cut short, or exactly at the end
    }
    if (length >= available) break;
    // Chunks are padded to an even length.
    size_t next = length + (length & 1);
    // Leaving here keeps `pos` below `end` for the next unsigned subtraction. A length of 5
    // advances by 6.
    if (next >= available) break;
    pos = body + next;
  }
  if (format == nullptr || samples == nullptr) return std::nullopt;

  WavePcm pcm;
  uint16_t tag = GetLe16(format);
  pcm.channels = GetLe16(format + 2);
  uint32_t rate = GetLe32(format + 4);
  pcm.bitsPerSample = GetLe16(format + 14);
  if (tag != FORMAT_PCM || pcm.channels < 1 || pcm.channels > 8 || rate < 1 || rate > 768000)
    return std::nullopt;
  if (pcm.bitsPerSample != 8 && pcm.bitsPerSample != 16 && pcm.bitsPerSample != 24 &&
      pcm.bitsPerSample != 32)
    return std::nullopt;
  pcm.sampleRate = static_cast<int>(rate);
  // At least 1 here, since channels and bits were checked above, so the remainder below never
  // divides by zero.
  size_t frameBytes = static_cast<size_t>(pcm.channels) * (pcm.bitsPerSample / 8);
  pcm.samples = samples;
  // Drops a partial last frame: 16-bit stereo has 4-byte frames, so 10 bytes become 8.
  pcm.sampleBytes = sampleBytes - sampleBytes % frameBytes;
  return pcm;
}

}  // namespace vm
