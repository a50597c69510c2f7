// The arrow keys on the map: each moves the view by 50 picture pixels, whatever the zoom.
#pragma once

#include <cstdint>

namespace vm {

// WM_KEYDOWN with virtual key `key`: while a map is shown, VK_LEFT, VK_RIGHT, VK_UP and
// VK_DOWN scroll the view and redraw it; other keys, every key without a map and every key
// while the view lock is held, change nothing. Returns what the window procedure returns for the message (0).
intptr_t HandleMapKey(uintptr_t key);

}  // namespace vm
