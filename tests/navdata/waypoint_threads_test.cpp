// The waypoints reloaded on another thread while the user creates and deletes them: a map
// switch reloads the list on the map check's thread (LoadWaypoints) at any moment, while the
// user-interface thread creates a waypoint (the name dialog, the file appended) or deletes
// one (the file rewritten and reloaded). Whatever the interleaving, the list shown and
// "\waypoints.dat" hold exactly what the user did: a deleted waypoint never comes back, a
// created one is never lost.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/nav_locks.h"
#include "core/records.h"
#include "core/state.h"
#include "geo/pixel_position.h"
#include "navdata/waypoint_store.h"
#include "resources/ids.h"
#include "tests/maps/map_test_support.h"

namespace vm {
namespace {

constexpr const char* FILE_NAME = "waypoints.dat";

// What the user knows of a waypoint: its name and where it is. (The pixel pair in the file
// is recomputed at every load and means nothing there.)
struct Placed {
  std::u16string name;
  float latitude = 0.0f;
  float longitude = 0.0f;
  bool operator==(const Placed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Placed& p) {
  return out << std::string(p.name.begin(), p.name.end()) << " (" << p.latitude << ", "
             << p.longitude << ")";
}

Placed PlacedOf(const Waypoint& w) {
  return {std::u16string(w.name, WideLength(w.name, WAYPOINT_NAME_UNITS)), w.latitude, w.longitude};
}

// A reload stopped between its read of the file and the list put in place, once armed; and
// let go when the test says so. The hook is a plain function, so its state is global.
struct ReloadStop {
  std::mutex m;
  std::condition_variable changed;
  bool armed = false;
  bool stopped = false;
  bool letGo = false;
};
ReloadStop reloadStop;

void StopArmedReload() {
  std::unique_lock lock(reloadStop.m);
  if (!reloadStop.armed) return;
  reloadStop.armed = false;
  reloadStop.stopped = true;
  reloadStop.changed.notify_all();
  reloadStop.changed.wait(lock, [] { return reloadStop.letGo; });
}

// Now and then a reload dawdles between its read and its swap, as a map check thread that
// loses its processor there does.
void DawdleSometimes() {
  thread_local std::minstd_rand random(std::random_device{}());
  const unsigned roll = random() % 4;
  if (roll == 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
  if (roll == 1) std::this_thread::yield();
}

class WaypointThreadsTest : public test::MapWindowTest {
 protected:
  WaypointThreadsTest() {
    hui.CreateMenuBar(MENU_BAR_MAIN);
    g.mapDefinition.calibration = test::NorthUpCalibration();
    g.mapLoaded.store(1);
    g.mapCalibrated.store(1);
    std::lock_guard lock(reloadStop.m);
    reloadStop.armed = false;
    reloadStop.stopped = false;
    reloadStop.letGo = false;
  }
  ~WaypointThreadsTest() override {
    waypointsReadHook.store(nullptr);
    waypointEntryLimit.store(SIZE_MAX);
    FreeWaypoints();
  }

  void PutFile(const std::vector<std::u16string>& names) {
    std::vector<uint8_t> bytes(names.size() * WAYPOINT_SIZE);
    for (size_t i = 0; i < names.size(); ++i) {
      Waypoint w;
      w.latitude = 49.99f - 0.01f * static_cast<float>(i);
      w.longitude = 14.01f + 0.02f * static_cast<float>(i);
      WideCopy(w.name, WAYPOINT_NAME_UNITS, names[i]);
      EncodeWaypoint(w, &bytes[i * WAYPOINT_SIZE]);
    }
    store.WriteBytes(FILE_NAME, bytes);
  }

  std::vector<Placed> OnDisk() const {
    const std::vector<uint8_t> bytes = store.ReadBytes(FILE_NAME);
    EXPECT_EQ(bytes.size() % WAYPOINT_SIZE, 0u) << "a part record in the file";
    std::vector<Placed> placed;
    for (size_t at = 0; at + WAYPOINT_SIZE <= bytes.size(); at += WAYPOINT_SIZE)
      placed.push_back(PlacedOf(DecodeWaypoint(&bytes[at])));
    return placed;
  }

  static std::vector<Placed> InMemory() {
    auto lock = LockWaypointArray();
    const int32_t count = g.waypointCount.load();
    EXPECT_GE(g.waypoints.size(), static_cast<size_t>(count) + 1) << "room for the next one";
    std::vector<Placed> placed;
    for (int32_t i = 0; i < count && static_cast<size_t>(i) < g.waypoints.size(); ++i)
      placed.push_back(PlacedOf(g.waypoints[static_cast<size_t>(i)]));
    return placed;
  }

  static std::vector<std::u16string> Names(const std::vector<Placed>& placed) {
    std::vector<std::u16string> names;
    for (const Placed& p : placed) names.push_back(p.name);
    return names;
  }

 public:
  // The tap that creates waypoint `name` at picture pixel (x, y), its name typed in the
  // dialog; what the user expects to have placed.
  Placed Create(const std::u16string& name, int32_t x, int32_t y) {
    hui.QueueDialogScript(DIALOG_WAYPOINT_NAME, [name](HeadlessUi& h, DialogHandle d) {
      h.TypeText(d, IDC_WAYPOINT_NAME, name);
      h.PressButton(d, IDC_WAYPOINT_NAME_OK);
    });
    CreateWaypointAt(PixelPoint{x, y});
    Placed placed{name, 0.0f, 0.0f};
    PixelToPosition(g.mapDefinition.calibration, placed.longitude, placed.latitude, x, y);
    return placed;
  }
};

// ---- one reload stopped at its worst moment ----

struct UserAction {
  const char* what;
  std::function<void(WaypointThreadsTest&)> act;
  std::vector<std::u16string> after;               // the list and the file after the action
  std::vector<std::u16string> afterDeletingFirst;  // and after the first is deleted as well
};

class WaypointReloadRaceTest : public WaypointThreadsTest,
                               public ::testing::WithParamInterface<size_t> {};

const std::vector<UserAction>& Actions() {
  static const std::vector<UserAction> actions = {
      {"delete B", [](WaypointThreadsTest&) { DeleteWaypoint(1); }, {u"A", u"C"}, {u"C"}},
      {"create D",
       [](WaypointThreadsTest& t) { t.Create(u"D", 400, 300); },
       {u"A", u"B", u"C", u"D"},
       {u"B", u"C", u"D"}},
      {"import E and F",
       [](WaypointThreadsTest&) {
         std::vector<Waypoint> added(2);
         WideCopy(added[0].name, WAYPOINT_NAME_UNITS, u"E");
         WideCopy(added[1].name, WAYPOINT_NAME_UNITS, u"F");
         added[0].latitude = added[1].latitude = 49.9f;
         added[0].longitude = added[1].longitude = 14.2f;
         EXPECT_TRUE(AppendWaypoints(added));
       },
       {u"A", u"B", u"C", u"E", u"F"},
       {u"B", u"C", u"E", u"F"}},
  };
  return actions;
}

// The map check's reload has read the file (A, B, C) and is stopped before it puts that list
// in place; meanwhile the user deletes, creates or imports waypoints. The reload must not put
// back the list it read before the change, neither on the screen nor, through the next
// deletion, in the file.
TEST_P(WaypointReloadRaceTest, AReloadThatReadTheFileBeforeAChangeDoesNotUndoIt) {
  const UserAction& action = Actions()[GetParam()];
  SCOPED_TRACE(action.what);
  PutFile({u"A", u"B", u"C"});
  LoadWaypoints();
  ASSERT_EQ(Names(InMemory()), (std::vector<std::u16string>{u"A", u"B", u"C"}));

  {
    std::lock_guard lock(reloadStop.m);
    reloadStop.armed = true;
  }
  waypointsReadHook.store(&StopArmedReload);
  std::thread mapCheck([] { LoadWaypoints(); });
  bool stopped = false;
  {
    std::unique_lock lock(reloadStop.m);
    stopped = reloadStop.changed.wait_for(lock, std::chrono::seconds(10),
                                          [] { return reloadStop.stopped; });
  }
  // The reload is let go once the user's action is done, or after a while if the action
  // waits for the reload to end (then the order is the reload, then the action).
  bool actionDone = false;
  std::thread letGo([&actionDone] {
    std::unique_lock lock(reloadStop.m);
    reloadStop.changed.wait_for(lock, std::chrono::milliseconds(300),
                                [&actionDone] { return actionDone; });
    reloadStop.letGo = true;
    reloadStop.changed.notify_all();
  });
  if (stopped) action.act(*this);
  {
    std::lock_guard lock(reloadStop.m);
    actionDone = true;
    reloadStop.changed.notify_all();
  }
  letGo.join();
  mapCheck.join();
  waypointsReadHook.store(nullptr);
  ASSERT_TRUE(stopped) << "the reload never reached the hook";

  EXPECT_EQ(Names(InMemory()), action.after) << "the list shown";
  EXPECT_EQ(Names(OnDisk()), action.after) << "the file";
  EXPECT_EQ(InMemory(), OnDisk());

  DeleteWaypoint(0);
  EXPECT_EQ(Names(InMemory()), action.afterDeletingFirst) << "the list shown";
  EXPECT_EQ(Names(OnDisk()), action.afterDeletingFirst) << "the file";
  EXPECT_TRUE(hui.MessageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Actions, WaypointReloadRaceTest,
                         ::testing::Range<size_t>(0, Actions().size()));

// ---- a reload on another thread that has something to tell ----

// The map check's reload runs out of memory and asks the user-interface thread for its box.
// It asks with the store let go: while the box waits, the user-interface thread can reload,
// create and delete (were the box asked under the lock, the user-interface thread would wait
// for the lock and never show the box that lets it go).
TEST_F(WaypointThreadsTest, AReloadTellsOfItsErrorWithTheStoreLetGo) {
  PutFile({u"A", u"B", u"C"});
  waypointEntryLimit.store(4);  // three and their two spare records cannot be had
  std::thread mapCheck([] { LoadWaypoints(); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (hui.PendingMessageBoxes() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const bool asked = hui.PendingMessageBoxes() == 1;
  const bool storeFree = waypointStoreMutex.try_lock();
  if (storeFree) waypointStoreMutex.unlock();
  waypointEntryLimit.store(SIZE_MAX);
  if (storeFree) {
    LoadWaypoints();
    EXPECT_EQ(Names(InMemory()), (std::vector<std::u16string>{u"A", u"B", u"C"}));
  }
  EXPECT_TRUE(hui.ServeUntil([&] { return hui.PendingMessageBoxes() == 0; }, 10000));
  mapCheck.join();
  ASSERT_TRUE(asked) << "the reload never asked for its box";
  EXPECT_TRUE(storeFree) << "the box was asked with the store's lock held";
  const std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Memory alloc error!!");
  EXPECT_EQ(boxes[0].caption, u"Waypoints error");
}

// ---- reloads without end beside a user who creates and deletes ----

// A thread reloads the list without a pause, as the map check does on every switch, now and
// then dawdling between its read and its swap, while the user-interface thread creates,
// imports and deletes waypoints at random. Before every action the list shown is what the
// user has done so far, and at the end "\waypoints.dat" holds exactly that.
TEST_F(WaypointThreadsTest, RandomCreationsAndDeletionsBesideAReloadingThread) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);

  PutFile({u"A", u"B", u"C", u"D"});
  LoadWaypoints();
  std::vector<Placed> expected = InMemory();
  ASSERT_EQ(expected.size(), 4u);

  waypointsReadHook.store(&DawdleSometimes);
  // Stops and joins the reloading thread however the test ends.
  struct Reloader {
    std::atomic<bool> stop{false};
    std::atomic<int64_t> reloads{0};
    std::thread thread{[this] {
      while (!stop.load()) {
        LoadWaypoints();
        reloads.fetch_add(1);
      }
    }};
    ~Reloader() { Stop(); }
    void Stop() {
      stop.store(true);
      if (thread.joinable()) thread.join();
    }
  } mapCheck;

  int created = 0;
  for (int round = 0; round < 200; ++round) {
    const std::vector<Placed> shown = InMemory();
    ASSERT_EQ(shown, expected) << "before action " << round;
    // Mostly creations and deletions, now and then two waypoints imported from a GPX file.
    enum class Action { Create, Delete, Import };
    const unsigned roll = static_cast<unsigned>(random() % 8);
    const Action action = expected.empty() || (expected.size() < 10 && roll < 4) ? Action::Create
                          : expected.size() < 10 && roll == 4                    ? Action::Import
                                                                                 : Action::Delete;
    auto nextName = [&created] {
      const std::u16string name = u"N" +
                                  std::u16string(1, static_cast<WChar>(u'a' + created % 26)) +
                                  std::u16string(1, static_cast<WChar>(u'a' + created / 26 % 26));
      ++created;
      return name;
    };
    if (action == Action::Create) {
      const int32_t x = static_cast<int32_t>(random() % 1500) + 20;
      const int32_t y = static_cast<int32_t>(random() % 1200) + 20;
      expected.push_back(Create(nextName(), x, y));
    } else if (action == Action::Import) {
      std::vector<Waypoint> added(2);
      for (Waypoint& w : added) {
        WideCopy(w.name, WAYPOINT_NAME_UNITS, nextName());
        w.latitude = 49.9f + 0.0001f * static_cast<float>(random() % 500);
        w.longitude = 14.0f + 0.0002f * static_cast<float>(random() % 500);
        expected.push_back(PlacedOf(w));
      }
      ASSERT_TRUE(AppendWaypoints(added));
    } else {
      // The user picks a waypoint by its place in the list shown.
      const size_t index = random() % expected.size();
      DeleteWaypoint(static_cast<int32_t>(index));
      expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(index));
    }
  }
  mapCheck.Stop();
  waypointsReadHook.store(nullptr);

  EXPECT_GT(mapCheck.reloads.load(), 10) << "the reloading thread hardly ran alongside";
  EXPECT_EQ(InMemory(), expected);
  EXPECT_EQ(OnDisk(), expected);
  EXPECT_TRUE(hui.MessageBoxes().empty());
}

}  // namespace
}  // namespace vm
