// The track playback on its own thread over a real picture in a temporary store: its pace,
// its end (last point, a tap, a failed map switch, a worker that never leaves its cycle, no
// picture), the retry while the view is held, the dead menu and idle worker while it runs, and
// a track freed or replaced under it. The test thread is the user-interface thread and serves
// the playback's message boxes while it waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

#include "core/cooperation.h"
#include "core/records.h"
#include "core/state.h"
#include "core/track_lock.h"
#include "geo/calibration.h"
#include "tracking/position_worker.h"
#include "maps/map_picture.h"
#include "navdata/track_store.h"
#include "navdata/track_view.h"
#include "platform/threads.h"
#include "platform/wide.h"
#include "resources/ids.h"
#include "shell/commands.h"
#include "shell/stylus.h"
#include "shell/ticker.h"
#include "tests/maps/map_test_support.h"

namespace vm::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t PICTURE_WIDTH = 600;
constexpr int32_t PICTURE_HEIGHT = 500;
constexpr int32_t VIEW_WIDTH = 240;  // the view bitmap at 100% for the 240 x 268 map area
constexpr int32_t VIEW_HEIGHT = 268;

// The playSpeed settings.
constexpr int32_t PAUSE_1_MS = 0;
constexpr int32_t PAUSE_500_MS = 1;
constexpr int32_t PAUSE_1000_MS = 2;

int64_t MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class PlaybackTest : public MapWindowTest {
 protected:
  PlaybackTest() {
    picture = MakePicture(PICTURE_WIDTH, PICTURE_HEIGHT, 8);
    const std::u16string path = Put("play.bmp", EncodeBmp(picture));
    EXPECT_EQ(OpenMapPicture(path.c_str()), 1);
    g.mapDefinition.calibration = NorthUpCalibration({50, 550, 300}, {50, 60, 450});
    WideCopy(g.currentBitmapPath, PATH_UNITS, path);
    g.mapLoaded.store(1);
    g.mapCalibrated.store(1);
  }
  ~PlaybackTest() override {
    // A playback a failed assertion left running is ended before the state goes away.
    g.commandsEnabled.store(1);
    if (thread.Running()) hui.ServeUntil([&] { return finished.load(); }, 10000);
    thread.Join();
  }

  static TrackPoint AtPixel(int32_t x, int32_t y) {
    TrackPoint p;
    p.latitude = 50.0f - 0.0000643f * static_cast<float>(y);
    p.longitude = 14.0f + 0.0001f * static_cast<float>(x);
    p.day = 6;
    p.month = 5;
    p.year = 2002;
    return p;
  }
  // Points k = 0 .. count - 1 on a diagonal across the picture.
  static std::vector<TrackPoint> Diagonal(int count) {
    std::vector<TrackPoint> points;
    for (int k = 0; k < count; ++k) points.push_back(AtPixel(100 + 40 * k, 100 + 30 * k));
    return points;
  }

  // The track, as LoadTrack leaves it (under the track lock).
  static void SetTrack(const std::vector<TrackPoint>& points) {
    auto lock = LockTrackArrays();
    g.trackPoints = points;
    g.trackPoints.push_back(TrackPoint{});  // the spare entry
    g.trackPixels.assign(points.size() + 1, PixelPoint{});
    g.trackCount.store(static_cast<int32_t>(points.size()));
  }

  // What "Play" does: the menu goes dead, the playback thread starts.
  void Play() {
    g.commandsEnabled.store(0);
    started = Clock::now();
    thread = OwnedThread([this] {
      result.store(PlayTrackThread());
      finished.store(true);
    });
  }

  // Serves the user-interface side until the playback thread has returned; records every
  // highlighted point seen meanwhile. False when it still runs after `timeoutMs`.
  bool WaitForEnd(int timeoutMs) {
    const bool ended = hui.ServeUntil(
        [&] {
          Seen(g.highlightedTrackPoint.load());
          return finished.load();
        },
        timeoutMs);
    if (ended) thread.Join();
    return ended;
  }
  // Serves until the playback shows point `index` (or a later one).
  bool WaitForPoint(int32_t index, int timeoutMs) {
    return hui.ServeUntil(
        [&] {
          const int32_t h = g.highlightedTrackPoint.load();
          Seen(h);
          return h >= index || finished.load();
        },
        timeoutMs);
  }
  void Seen(int32_t h) {
    if (seen.empty() || seen.back() != h) seen.push_back(h);
  }

  // The window shows the picture at 100% centred on `point` as far as the picture allows.
  void ExpectCentredOn(const TrackPoint& point) {
    int32_t px = 0, py = 0;
    PositionToPixel(g.mapDefinition.calibration, point.longitude, point.latitude, px, py);
    const int32_t sx = Clamped(px - VIEW_WIDTH / 2, VIEW_WIDTH, PICTURE_WIDTH);
    const int32_t sy = Clamped(py - VIEW_HEIGHT / 2, VIEW_HEIGHT, PICTURE_HEIGHT);
    EXPECT_EQ(g.mapView.scrollX.load(), sx);
    EXPECT_EQ(g.mapView.scrollY.load(), sy);
    EXPECT_EQ(CompareMapArea(
                  [&](int32_t x, int32_t y) { return ExpectedPixel(picture, 1.0f, sx, sy, x, y); }),
              "");
  }

  // The state every ended playback leaves.
  void ExpectEnded() {
    EXPECT_EQ(result.load(), 1);
    EXPECT_EQ(g.commandsEnabled.load(), 1);
    EXPECT_EQ(g.playbackIdle.load(), 1);
  }

  TestPicture picture;
  OwnedThread thread;
  std::atomic<bool> finished{false};
  std::atomic<int> result{0};
  Clock::time_point started;
  std::vector<int32_t> seen;  // highlighted points in the order seen, repeats dropped
};

TEST_F(PlaybackTest, TenPointsAtHalfASecondEach) {
  const std::vector<TrackPoint> points = Diagonal(10);
  SetTrack(points);
  g.userSettings.playSpeed.store(PAUSE_500_MS);
  Play();
  ASSERT_TRUE(WaitForEnd(20000));
  const int64_t elapsed = MillisecondsSince(started);
  // Ten pauses of 500 ms, one after every point, the last included.
  EXPECT_GE(elapsed, 4400);
  EXPECT_LE(elapsed, 12000);
  ExpectEnded();
  EXPECT_EQ(g.highlightedTrackPoint.load(), 9);
  EXPECT_EQ(g.centreOnPosition.load(), 0);
  ExpectCentredOn(points[9]);
  // Every point in order, none skipped, none twice.
  std::vector<int32_t> shown;
  for (int32_t h : seen)
    if (h >= 0) shown.push_back(h);
  EXPECT_EQ(shown, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(PlaybackTest, OnePointTrackShowsThatPointAndEnds) {
  const std::vector<TrackPoint> points = {AtPixel(580, 480)};
  SetTrack(points);
  g.userSettings.playSpeed.store(PAUSE_1_MS);
  Play();
  ASSERT_TRUE(WaitForEnd(5000));
  EXPECT_LE(MillisecondsSince(started), 2500);
  ExpectEnded();
  EXPECT_EQ(g.highlightedTrackPoint.load(), 0);
  ExpectCentredOn(points[0]);  // clamped at the bottom-right corner
}

TEST_F(PlaybackTest, TapEndsItAfterThePointShown) {
  SetTrack(Diagonal(10));
  g.userSettings.playSpeed.store(PAUSE_1000_MS);
  Play();
  ASSERT_TRUE(WaitForPoint(2, 10000));
  const int32_t shownAtTap = g.highlightedTrackPoint.load();
  ASSERT_EQ(shownAtTap, 2);
  const Clock::time_point tap = Clock::now();
  HandleStylusUp(120 | (100 << 16));  // the release of a tap on the map
  EXPECT_EQ(g.commandsEnabled.load(), 1);
  ASSERT_TRUE(WaitForEnd(5000));
  // The pause after the point being shown runs out (at most 1 s), then the loop ends.
  EXPECT_LE(MillisecondsSince(tap), 2500);
  ExpectEnded();
  EXPECT_EQ(g.highlightedTrackPoint.load(), shownAtTap);
}

TEST_F(PlaybackTest, MenuIsDeadAndWorkerIdleWhileItRuns) {
  SetTrack(Diagonal(3));
  g.userSettings.playSpeed.store(PAUSE_1000_MS);
  // Everything else lets the worker in: a calibrated map, a connected NMEA receiver.
  g.gpsConnected.store(1);
  g.gpsSettings.protocol = 1;
  const WorkerRests noRests{0, 0, 0, 0};
  Play();
  ASSERT_TRUE(WaitForPoint(0, 5000));

  EXPECT_EQ(RunPositionWorkerCycle(noRests), WorkerState::Idle);
  EXPECT_EQ(g.workerBusy.load(), 0);
  const int32_t arrow = g.drawDirectionArrow.load();
  EXPECT_TRUE(HandleCommand(CMD_DIRECTION_ARROW));
  EXPECT_EQ(g.drawDirectionArrow.load(), arrow);
  EXPECT_TRUE(HandleCommand(CMD_TRACK_CLEAR));
  EXPECT_EQ(g.trackCount.load(), 3);
  EXPECT_EQ(g.commandsEnabled.load(), 0);

  ASSERT_TRUE(WaitForEnd(10000));
  ExpectEnded();
  EXPECT_EQ(g.highlightedTrackPoint.load(), 2);
  // Afterwards both are alive again.
  EXPECT_TRUE(HandleCommand(CMD_DIRECTION_ARROW));
  EXPECT_EQ(g.drawDirectionArrow.load(), 1 - arrow);
  EXPECT_EQ(RunPositionWorkerCycle(noRests), WorkerState::Searching);  // no fix yet
  g.workerBusy.store(0);
}

TEST_F(PlaybackTest, PlayCommandStartsItAndEndPlaybackStopsIt) {
  SetTrack(Diagonal(10));
  g.userSettings.playSpeed.store(PAUSE_500_MS);
  EXPECT_TRUE(HandleCommand(CMD_TRACK_PLAY));
  EXPECT_EQ(g.commandsEnabled.load(), 0);
  ASSERT_TRUE(hui.ServeUntil([] { return g.highlightedTrackPoint.load() >= 1; }, 5000));
  EndPlayback();
  EXPECT_EQ(g.commandsEnabled.load(), 1);
  EXPECT_EQ(g.playbackIdle.load(), 1);
  EXPECT_LE(g.highlightedTrackPoint.load(), 2);
}

struct GoneCase {
  const char* legend;
  bool replace;  // false: freed as "Clear" does; true: replaced by a 2-point track
};

TEST_F(PlaybackTest, TrackFreedOrReplacedUnderItEndsIt) {
  const GoneCase cases[] = {{"freed", false}, {"replaced by a shorter one", true}};
  for (const GoneCase& c : cases) {
    SCOPED_TRACE(c.legend);
    finished.store(false);
    g.highlightedTrackPoint.store(-1);
    SetTrack(Diagonal(10));
    g.userSettings.playSpeed.store(PAUSE_500_MS);
    Play();
    ASSERT_TRUE(WaitForPoint(3, 10000));
    const int32_t shown = g.highlightedTrackPoint.load();
    if (c.replace)
      SetTrack({AtPixel(10, 10), AtPixel(20, 20)});
    else
      FreeTrack();
    ASSERT_TRUE(WaitForEnd(5000));
    ExpectEnded();
    if (c.replace) {
      // At most the point it had already taken from the old track when it was replaced.
      EXPECT_GE(g.highlightedTrackPoint.load(), shown);
      EXPECT_LE(g.highlightedTrackPoint.load(), shown + 1);
    } else {
      EXPECT_LE(g.highlightedTrackPoint.load(), shown + 1);
      EXPECT_EQ(g.trackCount.load(), 0);
    }
  }
}

TEST_F(PlaybackTest, FailedBestMapSwitchEndsItWithAMessage) {
  SetTrack(Diagonal(5));
  g.userSettings.playSpeed.store(PAUSE_1_MS);
  g.userSettings.checkBestMap.store(1);  // and no catalogue: the switch fails
  Play();
  ASSERT_TRUE(WaitForEnd(15000));
  ExpectEnded();
  EXPECT_EQ(g.highlightedTrackPoint.load(), -1);  // nothing shown
  const std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Loading map error!!!");
  EXPECT_EQ(boxes[0].caption, u"Map error");
  EXPECT_NE(boxes[0].flags & MB_ICONERROR, 0u);
  EXPECT_FALSE(boxes[0].fromUiThread);
}

TEST_F(PlaybackTest, GivesUpWhenTheWorkerStaysInItsCycle) {
  SetTrack(Diagonal(3));
  g.userSettings.playSpeed.store(PAUSE_1_MS);
  g.workerBusy.store(1);  // a worker that never leaves its cycle
  OwnedThread ticker([] { TickerThread(); });
  Play();
  const bool ended = WaitForEnd(15000);
  g.tickerStop.store(1);
  ticker.Join();
  ASSERT_TRUE(ended);
  const int64_t elapsed = MillisecondsSince(started);
  EXPECT_GE(elapsed, 2700);  // 30 ticks of 100 ms, the first possibly short
  EXPECT_LE(elapsed, 9000);
  ExpectEnded();
  EXPECT_EQ(g.highlightedTrackPoint.load(), -1);
  EXPECT_EQ(g.centreOnPosition.load(), 1);  // the view was not touched
  g.workerBusy.store(0);
}

TEST_F(PlaybackTest, HeldViewIsRetriedWithTheSamePoint) {
  const std::vector<TrackPoint> points = Diagonal(3);
  SetTrack(points);
  g.userSettings.playSpeed.store(PAUSE_1_MS);
  ViewHold other = TryTakeView(ViewOwner::Worker);  // someone else reads or renders the view
  ASSERT_TRUE(other);
  hui.ClearDrawCalls();
  Play();
  hui.ServeFor(300);
  EXPECT_FALSE(finished.load());
  EXPECT_EQ(g.highlightedTrackPoint.load(), -1);  // the first point waits for the view
  EXPECT_TRUE(hui.DrawCalls().empty());
  other.GiveBack();
  ASSERT_TRUE(WaitForEnd(5000));
  EXPECT_GE(MillisecondsSince(started), 300);
  ExpectEnded();
  EXPECT_EQ(g.highlightedTrackPoint.load(), 2);
  ExpectCentredOn(points[2]);
}

TEST_F(PlaybackTest, WithoutAPictureItEndsAtOnce) {
  CloseMapPicture();
  SetTrack(Diagonal(4));
  g.userSettings.playSpeed.store(PAUSE_1000_MS);
  Play();
  ASSERT_TRUE(WaitForEnd(5000));
  EXPECT_LE(MillisecondsSince(started), 2000);  // not even one pause
  ExpectEnded();
  EXPECT_TRUE(hui.MessageBoxes().empty());
}

// A tap that lands at any moment of a short playback, also just as it ends by itself: the
// release never waits for the playback thread, the next "Play" joins the one before, and
// neither side is ever left waiting. Under ThreadSanitizer this is the race between the two.
TEST_F(PlaybackTest, ATapAtAnyMomentNeverLeavesEitherSideWaiting) {
  SetTrack(Diagonal(2));
  g.userSettings.playSpeed.store(PAUSE_1_MS);
  const Clock::time_point begin = Clock::now();
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(HandleCommand(CMD_TRACK_PLAY));
    // From at once to past the playback's own end (two points, 1 ms apart, a render each).
    Sleep(static_cast<uint32_t>(round % 6));
    HandleStylusUp(120 | (100 << 16));
    EXPECT_EQ(g.commandsEnabled.load(), 1);
  }
  EndPlayback();
  EXPECT_EQ(g.commandsEnabled.load(), 1);
  EXPECT_EQ(g.playbackIdle.load(), 1);
  EXPECT_EQ(g.viewBusy.load(), 0);
  // Sixty playbacks of at most two short steps each: far below the tests' time-out.
  EXPECT_LE(MillisecondsSince(begin), 20000);
}

}  // namespace
}  // namespace vm::test
