// The recorded words of the voice announcer, built into the program: one complete RIFF WAVE
// file (PCM, mono, 8000 samples per second, 8 bits) per resource name. The numbers 1 to 19
// are "SOUND1" ... "SOUND19", the tens "SOUND20" ... "SOUND90", hundred "SOUND100", thousand
// "SOUND1000" and the decimal point "SOUNDPOINT". There is no word for zero. The alarms say
// "off route" ("SOUNDOFFROUTE"), "on route" ("SOUNDONROUTE") and "arrived" ("SOUNDARRIVED").
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vm {

struct WordSound {
  const char* name;  // the resource name, "SOUND7"
  const uint8_t* bytes;
  size_t size;
};

// Every word, in the order above (generated from voice/words/ by the build).
extern const WordSound WORD_SOUNDS[];
extern const size_t WORD_SOUND_COUNT;

inline std::span<const WordSound> WordSounds() { return {WORD_SOUNDS, WORD_SOUND_COUNT}; }

// The word of a resource name; nullptr when no word has that name ("SOUND0", "SOUND00").
const WordSound* FindWordSound(const char* name);

}  // namespace vm
