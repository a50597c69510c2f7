#include "shell/stylus.h"

#include <gtest/gtest.h>

#include "tests/shell/shell_fixture.h"

namespace vm {
namespace {

class StylusTest : public test::ShellTest {};

TEST_F(StylusTest, PlainPressPausesTheWorkerUntilTheRelease) {
  g.mapLoaded = 1;
  hui.StylusDown(30, 40);
  EXPECT_EQ(g.workerPaused.load(), 1);
  hui.StylusUp(30, 40);
  EXPECT_EQ(g.workerPaused.load(), 0);
}

TEST_F(StylusTest, PressWithoutAMapStartsNoDrag) {
  hui.StylusDown(30, 40);
  EXPECT_EQ(g.workerPaused.load(), 0);
}

TEST_F(StylusTest, PressInAPickModeDrawsItsMarkAndStartsNoDrag) {
  g.mapLoaded = 1;
  g.pendingCalibrationPoint = 2;
  g.pressTimer = 25;
  g.mapCalibrated = 1;
  g.drawingWay = 1;
  hui.StylusDown(50, 60);
  EXPECT_EQ(g.workerPaused.load(), 0);
  EXPECT_FALSE(hui.DrawCalls().empty());
  EXPECT_EQ(g.pressTimer.load(), 25);  // the handler stopped at the mark
}

TEST_F(StylusTest, PressWhileDrawingTheWayRestartsThePressTimer) {
  g.mapLoaded = 1;
  g.mapCalibrated = 1;
  g.drawingWay = 1;
  g.pressTimer = 25;
  hui.StylusDown(50, 60);
  EXPECT_EQ(g.pressTimer.load(), 0);
  EXPECT_EQ(g.workerPaused.load(), 1);
}

TEST_F(StylusTest, ReleaseDuringPlaybackEnablesTheCommandsAgain) {
  g.commandsEnabled = 0;
  hui.StylusUp(10, 10);
  EXPECT_EQ(g.commandsEnabled.load(), 1);
}

}  // namespace
}  // namespace vm
