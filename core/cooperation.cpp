#include "core/cooperation.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/state.h"
#include "core/ui_sleep.h"
#include "platform/ui.h"
#include "platform/wakeable.h"

namespace vm {
namespace {

// The owner of the view and its thread. g.viewBusy is 1 while anyone owns it: taken by one
// compare-and-swap, given back by the owner's store of 0 (which wakes the waiters). The owner
// writes `ownerThread` after its swap and clears it before its store of 0, so a thread finds
// its own id there only while it owns the view.
std::atomic<int32_t> owner{static_cast<int32_t>(ViewOwner::None)};
std::atomic<std::thread::id> ownerThread{};

// 1 once the window is going: every wait for the view gives up.
WakingFlag waitsStopped{0};

// How many MapCheckHeldOff and WorkerPause are alive (any thread).
std::atomic<int32_t> mapCheckHoldOffs{0};
std::atomic<int32_t> workerPauses{0};

// The waiting pick mode's hold and hold-off (user-interface thread only).
std::optional<ViewHold> modeHold;
std::unique_ptr<MapCheckHeldOff> modeHoldOff;
const ViewHold noHold;

// The current definition's lock: held for the copy or the replacement only.
std::mutex definitionMutex;

std::mutex hookMutex;
std::function<void()> hooks[2];
std::atomic<bool> anyHook{false};

// Between two looks the waits off the user-interface thread sleep at most this long (they are
// woken by the view's release sooner); the user-interface thread looks this often, serving
// other threads in between.
constexpr auto LOOK_LIMIT = std::chrono::milliseconds(100);
constexpr uint32_t UI_LOOK_MS = 5;

bool WaitsStopped(ViewOwner who) {
  // A stopped ticker means the program is ending, as for every wait that counts its ticks.
  return waitsStopped.load() != 0 || g.tickerStop.load() != 0 ||
         (who == ViewOwner::MapCheck && g.mapCheckStop.load() != 0);
}

}  // namespace

ViewHold& ViewHold::operator=(ViewHold&& other) noexcept {
  if (this != &other) {
    GiveBack();
    kind_ = other.kind_;
    other.kind_ = Kind::None;
  }
  return *this;
}

void ViewHold::GiveBack() {
  if (kind_ == Kind::Owner) {
    ownerThread.store(std::thread::id());
    owner.store(static_cast<int32_t>(ViewOwner::None));
    g.viewBusy.store(0);
  }
  kind_ = Kind::None;
}

bool ThisThreadOwnsView() {
  return g.viewBusy.load() == 1 && ownerThread.load() == std::this_thread::get_id();
}

ViewOwner ViewOwnerNow() {
  return g.viewBusy.load() == 1 ? static_cast<ViewOwner>(owner.load()) : ViewOwner::None;
}

ViewHold TryTakeView(ViewOwner who) {
  if (ThisThreadOwnsView()) return ViewHold(ViewHold::Kind::Joined);
  int32_t expected = 0;
  if (!g.viewBusy.compare_exchange_strong(expected, 1)) return {};
  owner.store(static_cast<int32_t>(who));
  ownerThread.store(std::this_thread::get_id());
  return ViewHold(ViewHold::Kind::Owner);
}

ViewHold TakeView(ViewOwner who, std::chrono::milliseconds within) {
  const auto deadline = WaitClock::now() + within;
  const bool uiThread = HasUi() && ui().IsUiThread();
  for (;;) {
    if (ViewHold hold = TryTakeView(who)) return hold;
    if (WaitsStopped(who)) return {};
    const auto now = WaitClock::now();
    if (now >= deadline) return {};
    if (uiThread) {
      // The owner may wait for a message box that only this thread can show.
      UiAwareSleep(UI_LOOK_MS);
    } else {
      WaitForChange({&g.viewBusy, &waitsStopped, &g.tickerStop, &g.mapCheckStop},
                    std::min(deadline, now + LOOK_LIMIT),
                    [who] { return g.viewBusy.load() == 0 || WaitsStopped(who); });
    }
  }
}

bool BeginPickMode() {
  EndPickMode();
  auto holdOff = std::make_unique<MapCheckHeldOff>();
  ViewHold hold = TakeView(ViewOwner::PickMode);
  if (!hold) return false;
  modeHold.emplace(std::move(hold));
  modeHoldOff = std::move(holdOff);
  return true;
}

void EndPickMode() {
  g.pendingCalibrationPoint.store(0);
  g.placingTarget.store(0);
  g.placingWaypoint.store(0);
  g.checkingCalibration.store(0);
  modeHold.reset();
  modeHoldOff.reset();
}

bool PickModeHoldsView() { return modeHold.has_value() && static_cast<bool>(*modeHold); }

const ViewHold& PickModeView() { return PickModeHoldsView() ? *modeHold : noHold; }

ViewHold TakeViewForCommand() {
  EndPickMode();
  return TakeView(ViewOwner::UserCommand);
}

MapCheckHeldOff::MapCheckHeldOff() {
  mapCheckHoldOffs.fetch_add(1);
  g.mapCheckAllowed.store(0);
}

MapCheckHeldOff::~MapCheckHeldOff() {
  if (mapCheckHoldOffs.fetch_sub(1) == 1) g.mapCheckAllowed.store(1);
}

MapKeptStill::MapKeptStill() {
  // Taken and given back at once: only the end of a change under way is waited for.
  const ViewHold view = TakeView(ViewOwner::UserCommand);
}

WorkerPause::WorkerPause() {
  workerPauses.fetch_add(1);
  g.workerPaused.store(1);
}

WorkerPause::~WorkerPause() {
  if (workerPauses.fetch_sub(1) == 1) g.workerPaused.store(0);
}

WorkerKeptOut::WorkerKeptOut() { WaitUntilWorkerIdle(); }

MapDefinition CurrentDefinition() {
  std::lock_guard<std::mutex> lock(definitionMutex);
  return g.mapDefinition;
}

MapCalibration CurrentCalibration() {
  std::lock_guard<std::mutex> lock(definitionMutex);
  return g.mapDefinition.calibration;
}

void ReplaceDefinition(const ViewHold& view, const MapDefinition& definition) {
  (void)view;  // the proof that the caller owns the view
  std::lock_guard<std::mutex> lock(definitionMutex);
  g.mapDefinition = definition;
}

void StopViewWaits() { waitsStopped.store(1); }

void ResetCooperation() {
  modeHold.reset();
  modeHoldOff.reset();
  ownerThread.store(std::thread::id());
  owner.store(static_cast<int32_t>(ViewOwner::None));
  mapCheckHoldOffs.store(0);
  workerPauses.store(0);
  waitsStopped.store(0);
  std::lock_guard<std::mutex> lock(hookMutex);
  for (auto& hook : hooks) hook = nullptr;
  anyHook.store(false);
}

void SetCooperationHook(CooperationPoint point, std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(hookMutex);
  hooks[static_cast<int>(point)] = std::move(hook);
  anyHook.store(std::any_of(std::begin(hooks), std::end(hooks), [](const auto& h) { return !!h; }));
}

void ReachCooperationPoint(CooperationPoint point) {
  if (!anyHook.load()) return;
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> lock(hookMutex);
    hook = hooks[static_cast<int>(point)];
  }
  if (hook) hook();
}

}  // namespace vm
