// The help window (Info > "Help", F1): the keys, the stylus gestures, where the files are and
// how to begin. README.md's "Help" section carries the same text.
#pragma once

#include "platform/wide.h"

namespace vm {

// The help's lines, each ended by a line feed.
extern const WChar* const HELP_TEXT;
inline constexpr const WChar* HELP_CAPTION = u"Help";

// Shows the help, followed by the folder of this run's file store, in a box owned by the main
// window.
void ShowHelp();

}  // namespace vm
