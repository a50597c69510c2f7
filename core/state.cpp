/*
 * Defines `g` and rebuilds it in place, since its atomics rule out assignment; the wait cursor
 * calls need a UI.
 */
#include "core/state.h"

#include <new>

#include "core/cooperation.h"
#include "core/settings_file.h"

namespace vm {

SharedState g;

void ResetSharedState() {
  ResetCooperation();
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
