// The real main window a suite of Qt tests shares: fresh shared state, a temporary file store
// and a shown QtUi window, made before the suite's first test and destroyed after its last.
// No session bus is reachable, so keep-awake silently does nothing.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/state.h"
#include "platform/qt/qt_ui.h"
#include "platform/ui.h"
#include "resources/templates.h"
#include "tests/qt/qt_test_support.h"
#include "tests/test_support.h"

namespace vm::test {

// Makes `ui` and `store`; the window is shown when it returns (a failed assertion otherwise).
// `reservedBottom` is the menu bar's height as the program entry sets it (0: left as reset).
inline void OpenSuiteWindow(QtUi*& ui, TempStore*& store, int32_t reservedBottom = 0) {
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vellomap-test-bus", 1);
  TestApplication();
  store = new TempStore;
  ResetSharedState();
  if (reservedBottom != 0) g.reservedBottom.store(reservedBottom);
  ui = new QtUi;
  ui->SetResources(ProgramResources());
  SetUi(ui);
  ASSERT_TRUE(ui->CreateMainWindow());
  QtUi* shown = ui;
  ASSERT_TRUE(PumpUntil([shown] { return shown->MainWidget()->isVisible(); }));
  Pump();
}

inline void CloseSuiteWindow(QtUi*& ui, TempStore*& store) {
  if (ui != nullptr) {
    ui->DestroyMainWindow();
    Pump();
    delete ui;
    ui = nullptr;
  }
  SetUi(nullptr);
  delete store;
  store = nullptr;
}

}  // namespace vm::test
