// A first start that shows the way: with an empty store (no List of Maps, nothing from a last
// run) the empty map area says in a few lines how to begin, until a map is shown.
#pragma once

#include <string>
#include <vector>

namespace vm {

// The hint's lines, top to bottom.
const std::vector<std::u16string>& StartHintLines();

// At start, before the last session comes back: the hint is shown when the store holds no
// "\Maps.dat" with an entry and no "\Session.set". User-interface thread.
void DecideStartHint();

// True while the hint is to be drawn: decided at start, and no map shown since.
bool StartHintShown();

// The paint handler's part: with no map, draws the hint over the cleared map area; with a
// map, ends the hint for the rest of the run. User-interface thread.
void PaintStartHint();

}  // namespace vm
