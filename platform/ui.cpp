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

}  // namespace vm
