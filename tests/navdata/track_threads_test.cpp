// The track shared between threads: a worker stand-in appends fixes, another thread draws the
// track without a pause, and the user-interface thread clears, starts, loads and saves.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "core/state.h"
#include "core/track_lock.h"
#include "core/ui_sleep.h"
#include "navdata/track_store.h"
#include "overlay/overlays.h"
#include "platform/threads.h"
#include "resources/ids.h"
#include "tests/shell/shell_fixture.h"

namespace vm {
namespace {

class TrackThreadsTest : public test::ShellTest {
 protected:
  TrackThreadsTest() {
    EXPECT_TRUE(hui.CreateMenuBar(MENU_BAR_MAIN));
    g.reservedBottom.store(26);
  }
  ~TrackThreadsTest() override {
    stop.store(true);
    if (worker.joinable()) worker.join();
    if (drawer.joinable()) drawer.join();
    FreeTrack();
  }

  // The position worker's track step: inside a cycle (workerBusy 1) it stores a fix while
  // the flags let it in and keeps every second one. At the end of each cycle it checks that
  // nobody freed the track under it: what it committed in the cycle is still there.
  void StartWorker() {
    worker = std::thread([this] {
      int32_t fix = 0;
      while (!stop.load()) {
        if (g.workerPaused.load() == 1) {
          Sleep(1);
          continue;
        }
        g.workerBusy.store(1);
        int32_t committedHere = -1;
        for (int step = 0; step < 4; ++step) {
          if (g.showTrack.load() == 1 && g.recordingTrack.load() == 1) {
            ++fix;
            StoreTrackFix(fix % 200, fix % 150, 50.0f + 0.0001f * static_cast<float>(fix), 14.0f,
                          1.0f);
            if (fix % 2 == 0) {
              CommitTrackPoint();
              committedHere = g.trackCount.load();
            }
          }
        }
        std::this_thread::yield();
        if (committedHere > 0 && g.trackCount.load() < committedHere) freedWhileBusy.store(true);
        g.workerBusy.store(0);
        stored.fetch_add(1);
        Sleep(1);
      }
    });
  }

  void StartDrawer() {
    drawer = std::thread([this] {
      while (!stop.load()) {
        DrawTrack();
        draws.fetch_add(1);
      }
    });
  }

  // Serves the other threads until `n` more worker cycles and draws have passed.
  void LetThemRun(int n) {
    const int targetCycles = stored.load() + n;
    const int targetDraws = draws.load() + n;
    for (int i = 0; i < 2000 && (stored.load() < targetCycles || draws.load() < targetDraws); ++i)
      UiAwareSleep(1);
  }

  std::atomic<bool> stop{false};
  std::atomic<bool> freedWhileBusy{false};
  std::atomic<int> stored{0};
  std::atomic<int> draws{0};
  std::thread worker;
  std::thread drawer;
};

TEST_F(TrackThreadsTest, ClearWhileTheWorkerAppendsAndTheTrackIsDrawn) {
  StartWorker();
  StartDrawer();
  for (int round = 0; round < 20; ++round) {
    hui.Command(CMD_TRACK_START);
    LetThemRun(5);
    EXPECT_EQ(g.showTrack.load(), 1);
    hui.QueueMessageBoxAnswer(IDNO);  // "Save the track?" for what was recorded: Discard
    hui.Command(CMD_TRACK_CLEAR);
    // Cleared for good: a cycle that was under way when the flags went has not refilled it.
    EXPECT_EQ(g.showTrack.load(), 0);
    EXPECT_EQ(g.trackCount.load(), 0);
    {
      auto lock = LockTrackArrays();
      EXPECT_TRUE(g.trackPoints.empty());
      EXPECT_TRUE(g.trackPixels.empty());
    }
    LetThemRun(2);
    EXPECT_EQ(g.trackCount.load(), 0);
    EXPECT_EQ(g.trackPointPending.load(), 0);
  }
  stop.store(true);
  worker.join();
  drawer.join();
  EXPECT_FALSE(freedWhileBusy.load()) << "the track was freed inside a worker cycle";
  EXPECT_GT(draws.load(), 0);
  // No box but the question about what was recorded before each "Clear".
  for (const MessageBoxRecord& box : hui.MessageBoxes()) EXPECT_EQ(box.text, u"Save the track?");
}

// Saving and reloading while the worker records: the file holds whole committed points only,
// and the loaded track is not extended by fixes the worker took before "Load".
TEST_F(TrackThreadsTest, SaveAndLoadWhileRecording) {
  StartWorker();
  StartDrawer();
  hui.Command(CMD_TRACK_START);
  LetThemRun(20);
  ASSERT_GT(g.trackCount.load(), 0);
  hui.QueueSaveFileName(u"\\live.trk");
  hui.Command(CMD_TRACK_SAVE);
  const std::vector<uint8_t> saved = store.ReadBytes("live.trk");
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(saved.size() % TRACK_POINT_SIZE, 0u);
  for (size_t i = 0; i < saved.size(); i += TRACK_POINT_SIZE)
    EXPECT_GT(DecodeTrackPoint(&saved[i]).latitude, 50.0f) << "record " << i / 20;

  for (int round = 0; round < 5; ++round) {
    hui.Command(CMD_TRACK_START);
    LetThemRun(3);
    hui.QueueDialogScript(DIALOG_LOAD_FILE, [](HeadlessUi& h, DialogHandle dialog) {
      h.TypeText(dialog, IDC_LOAD_PATH, u"\\live.trk");
      h.PressButton(dialog, IDC_LOAD_OK);
    });
    hui.QueueMessageBoxAnswer(IDNO);  // "Save the track?" for what was recorded: Discard
    hui.Command(CMD_TRACK_LOAD);
    LetThemRun(3);
    EXPECT_EQ(g.recordingTrack.load(), 0);
    EXPECT_EQ(static_cast<size_t>(g.trackCount.load()), saved.size() / TRACK_POINT_SIZE);
  }
  // No box but the question about the points recorded since the save.
  for (const MessageBoxRecord& box : hui.MessageBoxes()) EXPECT_EQ(box.text, u"Save the track?");
}

}  // namespace
}  // namespace vm
