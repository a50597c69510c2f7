// The state every thread of Vellomap shares: flags, positions, counters, text buffers and the
// navigation arrays. One instance, `g`; ResetSharedState() puts every value back to what it
// is when the program starts (tests call it between cases).
//
// Flags (0 or 1) and counters are atomic 32-bit words, positions atomic floats: the threads
// poll them with short sleeps and never take a lock for them. The comment on each group says
// who writes it. The records and text buffers are plain: each has one writer at a time by
// the cooperation rules of core/cooperation.h (the map's owner, the worker handshake
// `workerBusy` and `workerPaused`, `commandsEnabled` during a playback).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/ui.h"
#include "platform/wakeable.h"
#include "core/byte_queue.h"
#include "core/records.h"

namespace vm {

// A flag's every store ends the waits that watch it (platform/wakeable.h).
using Flag = WakingFlag;
using Counter = std::atomic<int32_t>;
using AtomicFloat = std::atomic<float>;

// The last accepted NMEA fix: written by the parser thread, read by the position worker.
struct SharedFix {
  AtomicFloat latitude{0.0f};
  AtomicFloat longitude{0.0f};
  AtomicFloat speed{0.0f};  // knots
  // Counts the fixes published, so that their readers can tell a new fix from an old one
  // that repeats (a receiver standing still gives the same values every second).
  std::atomic<uint32_t> published{0};
};

// Picture pixels per window pixel and the picture pixel at the window's top-left corner.
struct SharedMapView {
  AtomicFloat scale{1.0f};
  std::atomic<int32_t> scrollX{0};
  std::atomic<int32_t> scrollY{0};
};

struct SharedPixel {
  std::atomic<int32_t> x{0};
  std::atomic<int32_t> y{0};
};

// What the receive queue holds at most: some three seconds of a 115200 bit/s line, far more
// than a consumer that keeps up ever leaves in it. The serial reader reads no more than there
// is room for, so a full queue holds the sender back instead of losing bytes.
inline constexpr size_t RECEIVE_QUEUE_BYTES = 32768;
using ReceiveQueue = ByteQueue<RECEIVE_QUEUE_BYTES>;

struct SharedState {
  // ---- application and window (user-interface thread) ----
  std::atomic<int32_t> reservedBottom{0};  // 26 once the program entry has run
  Flag commandsEnabled{1};                 // 0 while a track playback runs
  Flag playbackIdle{1};                    // 0 while the playback thread runs its loop
  Flag mapCheckAllowed{1};  // 0 while anything holds the map check off (core/cooperation.h)
  Flag positionsDialogOpen{0};
  std::atomic<DialogHandle> positionsDialog{0};
  std::atomic<int32_t> selectedWaypoint{-1};
  // 80 x 15 once the program entry has run; "Connect" sets the width by the protocol, and the
  // status line (worker or playback thread) widens it to a text that needs more.
  std::atomic<int32_t> statusBoxWidth{0};
  std::atomic<int32_t> statusBoxHeight{0};

  // ---- thread stop flags (each thread ends when its flag is 1) ----
  Flag workerStop{0};
  Flag tickerStop{0};
  Flag keepAwakeStop{0};
  Flag mapCheckStop{1};
  Flag readerStop{0};
  Flag parserStop{1};
  Flag garminStop{0};

  // ---- cooperation between the threads ----
  Flag viewBusy{0};      // 1 while the map has an owner: taken and given back by ViewHold only
  Flag workerBusy{0};    // the worker is inside a processing cycle
  Flag workerPaused{0};  // keeps the worker idle
  Flag blinkPhase{1};    // flipped by the worker after every processed cycle

  // ---- receiver link ----
  Flag gpsConnected{0};
  // The receiver's bytes in the order they came: the serial reader is the producer; the one
  // consumer is the NMEA parser thread under NMEA and Tripmate, the Garmin transaction under
  // the Garmin protocol (one at a time, gps/garmin_link.h).
  ReceiveQueue receiveQueue;
  GpsSettings gpsSettings{};  // zero until read; written by the GPS Setup dialog and connect
  SharedFix gpsFix;
  // 1 while "Record receiver..." writes what arrives to its log: written by gps/receiver_log
  // under its lock, read by the link's reader and the menus.
  Flag recordingReceiver{0};

  // ---- positions and target ----
  AtomicFloat currentLatitude{0.0f};  // NO_POSITION once the program entry has run
  AtomicFloat currentLongitude{0.0f};
  AtomicFloat previousLatitude{0.0f};
  AtomicFloat previousLongitude{0.0f};
  AtomicFloat workerFixLongitude{0.0f};
  AtomicFloat workerFixLatitude{0.0f};
  Flag targetSet{0};
  AtomicFloat targetLatitude{0.0f};
  AtomicFloat targetLongitude{0.0f};
  SharedPixel targetPixel;
  Flag placingTarget{0};
  Flag placingWaypoint{0};

  // ---- map and view ----
  SharedMapView mapView;
  Flag mapLoaded{0};
  Flag mapCalibrated{0};
  // The current map's definition; its calibration comes first. Replaced whole by the map's
  // owner (ReplaceDefinition); read under the map or as a copy (CurrentCalibration).
  MapDefinition mapDefinition{};
  WChar currentBitmapPath[PATH_UNITS] = {};
  WChar currentMapFilePath[PATH_UNITS] = {};
  WChar saveFilePath[PATH_UNITS] = {};
  std::atomic<int32_t> catalogueCount{0};

  // ---- calibration input ----
  std::atomic<int32_t> pendingCalibrationPoint{0};  // 0 none, or 1 to 3
  Flag calibrationFromGps{0};
  SharedPixel calibrationTapPixel;
  AtomicFloat manualLatitude{0.0f};
  AtomicFloat manualLongitude{0.0f};
  Flag calibrationCancelled{0};
  Flag checkingCalibration{0};  // "Check calibration..." waits for its tap (a pick mode)

  // ---- navigation data (owned by their stores; grown with one spare entry) ----
  std::vector<TrackPoint> trackPoints;
  std::vector<PixelPoint> trackPixels;
  std::atomic<int32_t> trackCount{0};
  Flag trackPointPending{0};
  std::atomic<int32_t> highlightedTrackPoint{-1};
  Flag showTrack{0};
  Flag recordingTrack{0};
  std::vector<WayVertex> wayVertices;
  std::atomic<int32_t> wayCount{0};
  Flag showWay{0};
  Flag drawingWay{0};
  std::vector<Waypoint> waypoints;
  std::atomic<int32_t> waypointCount{0};
  Flag showWaypoints{1};
  WChar newWaypointName[WAYPOINT_NAME_UNITS] = {};  // the Waypoint name dialog's result

  // ---- display options ----
  Flag drawDirectionArrow{1};
  Flag centreOnPosition{1};
  Flag showCalibrationPoints{0};

  // ---- settings ----
  UserSettings userSettings{};  // zero until read at window creation; atomic fields

  // ---- tick counters, advanced every 100 ms by the ticker ----
  Counter linkTimer{0};
  Counter waitTimer{0};
  Counter announcementTimer{0};
  Counter workerWaitTimer{0};
  Counter pressTimer{0};
};

extern SharedState g;

// Every shared value back to its start value. Only while no other thread runs.
void ResetSharedState();

// The wait cursor around every long operation; from any thread. Nested calls are not
// counted: the first EndWaitCursor ends it.
void BeginWaitCursor();
void EndWaitCursor();

}  // namespace vm
