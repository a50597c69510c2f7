/*
 * Defines the one shared state, rebuilds it on reset, and skips cursor calls without a user
 * interface.
 */
#include "core/state.h"

#include <new>

namespace vm {

SharedState g;

void ResetSharedState() {
  // Atomic members rule out assigning a fresh state, so g is destroyed and rebuilt at the same
  // address.
  g.~SharedState();
  new (&g) SharedState();
}

void BeginWaitCursor() {
  if (HasUi()) ui().SetWaitCursor(true);
}

void EndWaitCursor() {
  if (HasUi()) ui().SetWaitCursor(false);
}

}  // namespace vm
