/*
 * Keeps the process-wide backend pointer, and answers region, icon pixel and icon number queries
 * without using it. SetUi must run before the first ui(), which otherwise aborts; it takes no
 * ownership, so the backend must outlive its use.
 */
#include "platform/ui.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace vm {

namespace {
std::atomic<Ui*> backend{nullptr};
}

Ui& ui() {
  Ui* b = backend.load();
  if (!b) {
    std::fprintf(stderr, "vellomap: no platform backend set\n");
    std::abort();
  }
  return *b;
}

void SetUi(Ui* b) { backend.store(b); }
bool HasUi() { return backend.load() != nullptr; }

// Each step combines with the answer so far, so order matters: a point inside both rectangles of a
// Set and a following Xor ends up outside.
bool Region::Contains(int32_t x, int32_t y) const {
  bool in = false;
  for (const Step& s : steps_) {
    bool r = x >= s.rect.left && x < s.rect.right && y >= s.rect.top && y < s.rect.bottom;
    switch (s.op) {
      case Op::Set:
        in = r;
        break;
      case Op::Union:
        in = in || r;
        break;
      case Op::Xor:
        in = in != r;
        break;
      case Op::Intersect:
        in = in && r;
        break;
    }
  }
  return in;
}

bool IconImage::Pixel(int x, int y, Colour& colour) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return false;
  char key = rows[y][x];
  for (int i = 0; i < paletteCount; ++i) {
    if (palette[i].key == key) {
      colour = palette[i].colour;
      return true;
    }
  }
  return false;
}

int IconResourceOf(const ControlTemplate& control) {
  if (control.kind != ControlKind::Icon || !control.text) return 0;
  int id = 0;
  for (const char16_t* p = control.text; *p; ++p) {
    // Testing the bound before each multiplication keeps id at or below 1000009, so it cannot
    // overflow.
    if (*p < u'0' || *p > u'9' || id > 100000) return 0;
    id = id * 10 + (*p - u'0');
  }
  return id;
}

}  // namespace vm
