// Built when ALSA is missing: every sound is silent.
#include "platform/qt/wave.h"

namespace vm {

bool PlayPcm(const WavePcm&, const char*) { return false; }

}  // namespace vm
