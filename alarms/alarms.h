// The off-way and arrival alarms. On every processed fix the position worker hands the fix
// here: with "Off-way alarm" on and a planned way loaded, a position farther than the chosen
// distance from every segment of the way for two cycles in a row says "off route" and marks
// the status line, and two cycles back within it say "on route" and clear the mark; with
// "Arrival alarm" on and a target set, coming within the chosen radius of the target says
// "arrived" once and marks the status line, until the target changes or the position goes
// farther than twice the radius from it.
#pragma once

#include <cstdint>

namespace vm {

// What one cycle saw, for the alarms' rules.
struct AlarmCycle {
  bool offWayOn = false;     // "Off-way alarm" chosen
  bool wayLoaded = false;    // a planned way with at least one vertex
  double offWayLimit = 0.0;  // metres
  double wayDistance = 0.0;  // metres from the position to the way (above the limit when
                             // farther than it, whatever the amount)
  bool wayChanged = false;   // the way or the limit is not the one of the cycle before
  bool arrivalOn = false;    // "Arrival alarm" chosen
  bool targetSet = false;
  float targetLatitude = 0.0f;   // degrees
  float targetLongitude = 0.0f;  // degrees
  double arrivalRadius = 0.0;    // metres
  double targetDistance = 0.0;   // metres from the position to the target
};

// What a cycle makes the alarms say: bits.
inline constexpr uint32_t ALARM_OFF_ROUTE = 1;
inline constexpr uint32_t ALARM_ON_ROUTE = 2;
inline constexpr uint32_t ALARM_ARRIVED = 4;

// The rules of both alarms over the cycles, without I/O.
class AlarmWatch {
 public:
  // The cycle's announcements, ALARM_* bits.
  uint32_t Step(const AlarmCycle& cycle);
  bool OffWay() const { return offWay_; }
  bool Arrived() const { return arrived_; }

 private:
  bool offWay_ = false;
  int changing_ = 0;  // cycles in a row that disagree with offWay_
  bool arrived_ = false;
  bool targetKnown_ = false;
  float targetLatitude_ = 0.0f;
  float targetLongitude_ = 0.0f;
};

// Cycles in a row the position must be beyond the distance (or back within it) before the
// off-way alarm changes: one stray fix says nothing.
inline constexpr int OFF_WAY_CYCLES = 2;

// One cycle of the alarms for the fix (latitude, longitude in degrees), on the position
// worker after it has given the view back: the way's index rebuilt when the way changed, the
// rules applied, the status line's marks drawn under a hold of the view of its own (skipped
// when another owner has it) and the words spoken.
void RunAlarms(float latitude, float longitude);

// Forgets the alarms' state and the way's index, as at program start (tests).
void ResetAlarms();

}  // namespace vm
