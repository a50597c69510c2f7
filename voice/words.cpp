/*
 * Finds a recorded word by linear, case-sensitive name search.
 */
#include "voice/words.h"

#include <cstring>

namespace vm {

const WordSound* FindWordSound(const char* name) {
  // A reference, since the returned address must outlive the loop.
  for (const WordSound& word : WordSounds()) {
    if (std::strcmp(word.name, name) == 0) return &word;
  }
  return nullptr;
}

}  // namespace vm
