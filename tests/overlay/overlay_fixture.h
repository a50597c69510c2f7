// A headless window of 240 x 294 pixels with the menu bar's 26 pixels reserved at the bottom
// (a map area of 240 x 268) and the status box of start-up, for the overlay tests.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/headless/headless_ui.h"
#include "core/state.h"

namespace vm::test {

inline constexpr int32_t WINDOW_WIDTH = 240;
inline constexpr int32_t WINDOW_HEIGHT = 294;
inline constexpr int32_t MENU_BAR = 26;
inline constexpr int32_t MAP_BOTTOM = WINDOW_HEIGHT - MENU_BAR;  // first row below the map

class OverlayTest : public ::testing::Test {
 protected:
  OverlayTest() : hui(WINDOW_WIDTH, WINDOW_HEIGHT) {}
  void SetUp() override {
    ResetSharedState();
    g.reservedBottom = MENU_BAR;
    g.statusBoxWidth = 80;
    g.statusBoxHeight = 15;
    SetUi(&hui);
  }
  void TearDown() override {
    SetUi(nullptr);
    ResetSharedState();
  }

  std::vector<DrawCall> Calls(DrawCall::Kind kind) {
    std::vector<DrawCall> out;
    for (const DrawCall& c : hui.DrawCalls())
      if (c.kind == kind) out.push_back(c);
    return out;
  }

  HeadlessUi hui;
};

}  // namespace vm::test
