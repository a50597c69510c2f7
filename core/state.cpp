#include "core/state.h"

#include <new>

#include "core/settings_file.h"

namespace vm {

SharedState g;

void ResetSharedState() {
  g.~SharedState();
  new (&g) SharedState();
  ForgetHeldSettings();
}

void BeginWaitCursor() {
  if (HasUi()) ui().SetWaitCursor(true);
}

void EndWaitCursor() {
  if (HasUi()) ui().SetWaitCursor(false);
}

}  // namespace vm
