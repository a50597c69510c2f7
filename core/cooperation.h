// Who may touch the map, and when.
//
// The view is everything a position is placed and shown with: the open picture and its view
// bitmap, the scroll and the scale (g.mapView), the current definition and both paths
// (g.mapDefinition, g.currentMapFilePath, g.currentBitmapPath) and the overlay pixels placed
// with its calibration (target, track, way, waypoints). It has one owner at a time:
//
//   owner         holds the view                                  takes it with
//   UserCommand   a menu command, a repaint, a drag, a map change TakeViewForCommand, TakeView
//   PickMode      a calibration point, target, waypoint or check  BeginPickMode (until its tap)
//                 waiting for its tap
//   Worker        the position worker's conversion and redraw     TryTakeView (skips when held)
//   MapCheck      a look at the map shown, the best-map switch    TakeView (gives up at 8 s)
//   Playback      one step of a track playback                    TakeView (gives up at 8 s)
//
// The rules:
// - The view is taken by a ViewHold and given back when the hold ends (its destructor). It is
//   never lent in the middle of an operation and never taken by force: a wait that reaches its
//   deadline fails and the holder keeps the view.
// - Whatever runs on the owner's own thread (a render, a row read, a map change inside a pick
//   mode) joins the owner's hold instead of taking the view again: the drawing functions call
//   TryTakeView, which on the owner's thread gives a joined hold that gives nothing back.
// - The definition, the paths, the view geometry and the overlay pixels change only under a
//   hold; a map change (MapChange in maps/map_open.h) replaces them from its choice to its end
//   under one hold. Threads that read the calibration without the view take a copy of it
//   (CurrentCalibration), so that no reader mixes two maps.
// - A pick mode holds the view and holds the map check off until its tap. A command that needs
//   the view ends the mode first (TakeViewForCommand): the user-interface thread never waits
//   for a view that it holds itself. A file picker holds the map check off, not the view, so
//   the worker goes on recording while the user browses.
// - A command that places navigation data with the calibration but cannot hold the view (a
//   picker is open meanwhile) keeps the map still instead (MapKeptStill).
// - Code that replaces what the worker reads outside the view (the track arrays) keeps the
//   worker out with a WorkerKeptOut: the worker is paused and has left its cycle.
// - At shutdown StopViewWaits ends every wait for the view at once, so that no join waits for
//   a thread that waits for the view.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "core/records.h"

namespace vm {

enum class ViewOwner : int32_t { None = 0, UserCommand, PickMode, Worker, MapCheck, Playback };

// The most that a command, the map check or a playback waits for another owner.
inline constexpr std::chrono::milliseconds VIEW_WAIT_LIMIT{8000};

// Ownership of the view, or nothing (false). Moved, never copied.
class ViewHold {
 public:
  ViewHold() = default;
  ViewHold(ViewHold&& other) noexcept : kind_(other.kind_) { other.kind_ = Kind::None; }
  ViewHold& operator=(ViewHold&& other) noexcept;
  ViewHold(const ViewHold&) = delete;
  ViewHold& operator=(const ViewHold&) = delete;
  ~ViewHold() { GiveBack(); }

  explicit operator bool() const { return kind_ != Kind::None; }
  // Gives the view back now (nothing for a joined hold or none).
  void GiveBack();

 private:
  enum class Kind { None, Owner, Joined };
  explicit ViewHold(Kind kind) : kind_(kind) {}
  friend ViewHold TryTakeView(ViewOwner who);
  friend ViewHold TakeView(ViewOwner who, std::chrono::milliseconds within);
  Kind kind_ = Kind::None;
};

// The view for `who` now, or no hold when another owner has it. On the owner's own thread:
// a joined hold.
[[nodiscard]] ViewHold TryTakeView(ViewOwner who);

// The view for `who`, waiting at most `within` for another owner to give it back; no hold
// when it did not, or when the waits were stopped (StopViewWaits, or for the map check its
// stop flag). On the user-interface thread the wait serves the other threads' message boxes
// (the owner may be waiting for one). On the owner's own thread: a joined hold at once.
[[nodiscard]] ViewHold TakeView(ViewOwner who, std::chrono::milliseconds within = VIEW_WAIT_LIMIT);

// Who holds the view (None when nobody does).
ViewOwner ViewOwnerNow();
// True when this thread holds the view (by a hold of its own or a pick mode it runs).
bool ThisThreadOwnsView();

// ---- pick modes ----

// Starts a pick mode: ends any mode that waits (EndPickMode), takes the view for it and holds
// the map check off until EndPickMode. False when the view stayed with another owner; the
// caller then sets no mode flag. User-interface thread.
bool BeginPickMode();
// Ends whatever pick mode waits: its flags cleared (pendingCalibrationPoint, placingTarget,
// placingWaypoint, checkingCalibration), the view and the map check given back. Nothing when
// no mode holds the view. User-interface thread; the caller renders the view without the mark.
void EndPickMode();
// True while a pick mode holds the view.
bool PickModeHoldsView();
// The pick mode's hold, for the changes made at its tap (a calibration point); none when no
// mode holds the view.
const ViewHold& PickModeView();

// The view for a menu command: a waiting pick mode is ended first, then the view is taken
// within VIEW_WAIT_LIMIT. User-interface thread.
[[nodiscard]] ViewHold TakeViewForCommand();

// ---- the map check ----

// Holds the best-map switch off for as long as it lives (a file picker, a dialog that edits
// the calibration, a pick mode): g.mapCheckAllowed is 0 while any is alive.
class MapCheckHeldOff {
 public:
  MapCheckHeldOff();
  ~MapCheckHeldOff();
  MapCheckHeldOff(const MapCheckHeldOff&) = delete;
  MapCheckHeldOff& operator=(const MapCheckHeldOff&) = delete;
};

// The map stays as it is for as long as this lives: the best-map switch is held off and a
// change under way has ended (waited for, within VIEW_WAIT_LIMIT). For the commands that place
// navigation data with the current calibration without holding the view, because a file
// picker or a dialog may be open meanwhile (loading a track, a way, a GPX file).
class MapKeptStill {
 public:
  MapKeptStill();

 private:
  MapCheckHeldOff heldOff_;
};

// ---- the position worker ----

// Pauses the position worker (g.workerPaused) for as long as it lives. Pauses nest: the worker
// runs again when the last ends.
class WorkerPause {
 public:
  WorkerPause();
  ~WorkerPause();
  WorkerPause(const WorkerPause&) = delete;
  WorkerPause& operator=(const WorkerPause&) = delete;
};

// A WorkerPause that also waits, without a limit, until the worker has left its cycle
// (g.workerBusy 0): it lasts at most about a cycle, and on the user-interface thread it serves
// the other threads meanwhile.
class WorkerKeptOut {
 public:
  WorkerKeptOut();

 private:
  WorkerPause pause_;
};

// ---- the current definition ----

// A copy of the current definition or its calibration, for threads that read it without the
// view: taken whole under the definition's lock.
MapDefinition CurrentDefinition();
MapCalibration CurrentCalibration();
// Replaces the current definition whole; the caller holds the view.
void ReplaceDefinition(const ViewHold& view, const MapDefinition& definition);

// ---- shutdown ----

// Every wait for the view gives up at once, now and from now on (the window is going).
void StopViewWaits();
// Back to the start state: no owner, no mode, waits allowed. Only while no other thread runs.
void ResetCooperation();

// ---- test hooks ----

// Points where a test may park a thread to force an interleaving.
enum class CooperationPoint {
  MapCheckGatesOpen,  // the map check found its gates open and is about to take the view
  MapChangePlacing,   // a map change has replaced the definition and is about to place the
                      // overlays (the view held)
};
// `hook` runs at `point` on whichever thread reaches it; an empty function removes it.
void SetCooperationHook(CooperationPoint point, std::function<void()> hook);
void ReachCooperationPoint(CooperationPoint point);

}  // namespace vm
