// RIFF WAVE files holding PCM audio, and their playback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vm {

// The PCM samples of a WAVE file: interleaved frames of `channels` samples, little-endian,
// unsigned for 8 bits and signed for 16, 24 and 32 bits. `samples` points into the file's
// own bytes; `sampleBytes` is a whole number of frames.
struct WavePcm {
  int channels = 0;
  int sampleRate = 0;  // frames per second
  int bitsPerSample = 0;
  const uint8_t* samples = nullptr;
  size_t sampleBytes = 0;
};

// Reads the "fmt " and "data" chunks of a RIFF WAVE file of `size` bytes; every other chunk
// (an INFO list, for example) is skipped. Nothing is read past `size` or past the length the
// RIFF header gives. A data chunk cut short by the end of the file keeps the frames that are
// there. Empty when the bytes are no PCM WAVE file that can be played.
std::optional<WavePcm> ParseWave(const uint8_t* data, size_t size);

// Plays the samples on the ALSA device `device` ("default" for the user's sound output) and
// returns when they have been played. False, silently, when the device cannot be opened or
// takes no such format.
bool PlayPcm(const WavePcm& pcm, const char* device);

}  // namespace vm
