// The spoken distance to the target: numbers played one word after another from the
// recorded words of voice/words/.
#pragma once

#include "platform/wide.h"

namespace vm {

// Speaks `distance` (metres) in the unit chosen in the Setup dialog: below 1000 units the
// rounded whole number, otherwise the whole thousands, "point" and the first decimal digit
// (truncated). Runs on the position worker and returns when the last sound has finished.
void AnnounceDistance(float distance);

// Plays the words for a text of decimal digits as "%ld" writes them (no sign, no leading
// zeros), one after another, each returning when it has been played.
void SpeakNumber(const WChar* text);

// Plays one recorded word by its resource name ("SOUNDARRIVED") and returns when it has been
// played; nothing when no word has that name.
void SpeakWord(const char* name);

}  // namespace vm
