// Playback through ALSA: blocking writes, then a drain, so that PlayPcm returns when the
// last frame has been played.
#include <alsa/asoundlib.h>

#include <cerrno>
#include <mutex>

#include "platform/qt/wave.h"

namespace vm {

namespace {

// ALSA prints its own complaints (no card, no configuration) to stderr; a machine without
// sound is normal for this program, so they are dropped.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

snd_pcm_format_t AlsaFormat(int bitsPerSample) {
  switch (bitsPerSample) {
    case 8:
      return SND_PCM_FORMAT_U8;
    case 16:
      return SND_PCM_FORMAT_S16_LE;
    case 24:
      return SND_PCM_FORMAT_S24_3LE;
    case 32:
      return SND_PCM_FORMAT_S32_LE;
    default:
      return SND_PCM_FORMAT_UNKNOWN;
  }
}

constexpr unsigned LATENCY_US = 200000;

}  // namespace

bool PlayPcm(const WavePcm& pcm, const char* device) {
  static std::once_flag quiet;
  std::call_once(quiet, [] { snd_lib_error_set_handler(QuietAlsaErrors); });

  snd_pcm_format_t format = AlsaFormat(pcm.bitsPerSample);
  if (format == SND_PCM_FORMAT_UNKNOWN || pcm.channels < 1) return false;
  size_t frameBytes = static_cast<size_t>(pcm.channels) * (pcm.bitsPerSample / 8);
  if (pcm.samples == nullptr || pcm.sampleBytes < frameBytes) return true;  // nothing to play

  // Opened non-blocking so that a device held by someone else does not hang the caller,
  // then switched to blocking writes.
  snd_pcm_t* handle = nullptr;
  if (snd_pcm_open(&handle, device, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
  bool played = false;
  if (snd_pcm_nonblock(handle, 0) == 0 &&
      snd_pcm_set_params(handle, format, SND_PCM_ACCESS_RW_INTERLEAVED,
                         static_cast<unsigned>(pcm.channels),
                         static_cast<unsigned>(pcm.sampleRate), 1, LATENCY_US) == 0) {
    const uint8_t* next = pcm.samples;
    snd_pcm_uframes_t left = pcm.sampleBytes / frameBytes;
    played = true;
    while (left > 0) {
      snd_pcm_sframes_t written = snd_pcm_writei(handle, next, left);
      if (written == -EAGAIN) continue;
      if (written < 0) {
        if (snd_pcm_recover(handle, static_cast<int>(written), 1) < 0) {
          played = false;
          break;
        }
        continue;
      }
      next += static_cast<size_t>(written) * frameBytes;
      left -= static_cast<snd_pcm_uframes_t>(written);
    }
    if (played) snd_pcm_drain(handle);
  }
  snd_pcm_close(handle);
  return played;
}

}  // namespace vm
