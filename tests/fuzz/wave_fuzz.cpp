// Fuzz target of the WAVE reader of the sound output: the bytes as a RIFF WAVE file, in an
// allocation of exactly their size, and the samples it finds in them.
//
// Built with clang and -DVELLOMAP_FUZZ=ON it is a libFuzzer target. Otherwise it is a plain
// program that replays the files named on its command line (one of the voice's own words
// among them), each cut at every length of its headers and with every byte of them replaced
// by each of the values that steer the reading (0, 1, 2, 0x10, 0x80, 0xFF: chunk lengths
// short, odd and past the end, formats and sizes at their limits). Run under AddressSanitizer and
// UndefinedBehaviorSanitizer, any read outside the file stops it.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/qt/wave.h"
#include "tests/fuzz/fuzz_store.h"

namespace {

using vm::fuzz::Check;

void OneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's size, so that a read past it is caught.
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(bytes.get(), data, size);
  const std::optional<vm::WavePcm> pcm = vm::ParseWave(bytes.get(), size);
  if (!pcm) return;
  Check(size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0,
        "samples in what is no RIFF WAVE file");
  Check(pcm->channels >= 1 && pcm->channels <= 8, "a channel count beyond what plays");
  Check(pcm->sampleRate >= 1 && pcm->sampleRate <= 768000, "a rate beyond what plays");
  Check(pcm->bitsPerSample == 8 || pcm->bitsPerSample == 16 || pcm->bitsPerSample == 24 ||
            pcm->bitsPerSample == 32,
        "a sample size that does not play");
  const size_t frame = static_cast<size_t>(pcm->channels) * (pcm->bitsPerSample / 8);
  Check(pcm->sampleBytes % frame == 0, "a part frame");
  const uint8_t* begin = bytes.get();
  Check(pcm->samples >= begin + 20 && pcm->samples <= begin + size, "samples outside the file");
  Check(pcm->sampleBytes <= static_cast<size_t>(begin + size - pcm->samples),
        "samples past the end of the file");
  // The RIFF length, when it lies inside the file, is where the file ends.
  const uint32_t riff = vm::GetLeU32(data + 4);
  if (riff >= 4 && riff <= size - 8)
    Check(pcm->samples + pcm->sampleBytes <= begin + 8 + riff, "samples past the RIFF length");
  // Every sample read, as the player does.
  unsigned sum = 0;
  for (size_t i = 0; i < pcm->sampleBytes; ++i) sum += pcm->samples[i];
  (void)sum;
}

}  // namespace

VELLOMAP_FUZZ_ENTRY_POINTS("wave_fuzz", vm::fuzz::ReplayMain(argc, argv, "wave_fuzz", {}, 64, 64,
                                                             {0, 1, 2, 0x10, 0x80, 0xFF}, OneInput))
