// A headless main window over a temporary file store, for the shell's tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "navdata/map_placing.h"
#include "platform/headless/headless_ui.h"
#include "resources/templates.h"
#include "core/state.h"
#include "tests/test_support.h"

namespace vm::test {

// The headless backend builds its dialogs and menus from resources/.
inline void InstallResources(HeadlessUi& hui) {
  hui.SetTemplateSource(&FindDialogTemplate, [](int id) -> const std::vector<MenuButtonTemplate>* {
    const std::vector<MenuButtonTemplate>& bar = MenuBarTemplate(id);
    return bar.empty() ? nullptr : &bar;
  });
}

// Fresh shared state, a temporary store and a headless backend with the resources; the test
// thread is the user-interface thread.
class ShellTest : public ::testing::Test {
 protected:
  ShellTest() : hui(240, 294) {
    ResetSharedState();
    InstallResources(hui);
    PlaceNavigationDataOnEveryMap();
    SetUi(&hui);
  }
  ~ShellTest() override { SetUi(nullptr); }

  TempStore store;
  HeadlessUi hui;
};

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace vm::test
