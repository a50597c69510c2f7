#include "shell/main_window.h"

#include <atomic>
#include <filesystem>
#include <string>

#include "tracking/position_worker.h"
#include "gps/serial_link.h"
#include "gps/receiver_log.h"
#include "import/picture_import_command.h"
#include "maps/best_map.h"
#include "maps/map_open.h"
#include "maps/map_picture.h"
#include "maps/map_render.h"
#include "navdata/map_placing.h"
#include "navdata/track_store.h"
#include "navdata/way_store.h"
#include "navdata/waypoint_store.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "resources/ids.h"
#include "resources/templates.h"
#include "settings/alarm_settings.h"
#include "settings/average_settings.h"
#include "settings/user_settings.h"
#include "shell/commands.h"
#include "shell/keys.h"
#include "shell/zoom_input.h"
#include "shell/keep_awake.h"
#include "core/cooperation.h"
#include "core/file_pickers.h"
#include "core/menus.h"
#include "shell/session.h"
#include "shell/shell_thread.h"
#include "shell/start_hint.h"
#include "core/state.h"
#include "shell/stylus.h"
#include "shell/ticker.h"
#include "core/ui_sleep.h"
#include "core/window_title.h"

namespace vm {

namespace {

// Start values the program entry sets before the window exists.
constexpr int32_t STATUS_BOX_WIDTH = 80;
constexpr int32_t STATUS_BOX_HEIGHT = 15;
// Pixels at the bottom of the client area covered by the menu bar.
constexpr int32_t MENU_BAR_HEIGHT = 26;
// The pause at window destruction that lets the threads polling their stop flags end.
constexpr uint32_t SHUTDOWN_PAUSE_MS = 500;

// The permanent threads, started by the creation handler in this order and joined by the
// destruction handler. Only the user-interface thread touches these objects.
struct PermanentThreads {
  ShellThread positionWorker;
  ShellThread ticker;
  ShellThread mapCheck;
  ShellThread keepAwake;
};
PermanentThreads& Threads() {
  static PermanentThreads threads;
  return threads;
}

// Between the creation and the destruction handler: a second WM_DESTROY does nothing.
std::atomic<bool> windowAlive{false};

// Every permanent thread told to stop and joined. Joining serves other threads' message
// boxes (ShellThread::Join), so a thread blocked on one still ends.
void StopPermanentThreads() {
  PermanentThreads& t = Threads();
  g.keepAwakeStop.store(1);
  g.tickerStop.store(1);
  g.workerStop.store(1);
  g.mapCheckStop.store(1);
  t.keepAwake.Join();
  t.ticker.Join();
  t.positionWorker.Join();
  t.mapCheck.Join();
}

// The map definition named at start in the form the program keeps, as the pickers do: a host
// path inside the file store becomes its store path "\...", any other host path stays as it
// is (a relative one taken from the working directory), a store path stays a store path.
std::u16string StartMapPath(const std::string& startMap) {
  if (startMap[0] == '\\') return Utf8ToWide(startMap);
  std::error_code error;
  std::filesystem::path host = std::filesystem::absolute(startMap, error);
  const std::string hostText = error ? startMap : host.lexically_normal().string();
  std::u16string inStore = StorePathOf(hostText);
  return inStore.empty() ? Utf8ToWide(hostText) : inStore;
}

// Opens the map definition named at start the way "Load MAP" opens a chosen one: with the
// view held from the choice to the end of the open, a missing file reported.
void OpenStartMap(const std::string& startMap) {
  const std::u16string path = StartMapPath(startMap);
  if (path.size() > PATH_UNITS - 1) {
    ui().MessageBox(TYPED_PATH_TOO_LONG, PATH_TOO_LONG_CAPTION, MB_OK | MB_ICONERROR);
    return;
  }
  // A picture in place of a definition opens as "New Map (BMP)" opens one.
  if (OpenStartPicture(path)) return;
  {
    const ViewHold view = TakeView(ViewOwner::UserCommand);
    if (!view) return;
    WideCopy(g.currentBitmapPath, PATH_UNITS, path);
    OpenMapDefinition(view, MapRequest::User);
  }
  if (g.mapLoaded.load() != 1) ClearMapArea();
}

}  // namespace

int RunningPermanentThreads() {
  PermanentThreads& t = Threads();
  return t.positionWorker.Running() + t.ticker.Running() + t.mapCheck.Running() +
         t.keepAwake.Running();
}

int ProgramEntry(const std::string& startMap) {
  ui().SetResources(ProgramResources());
  // Only one instance runs: a second start brings the running window to the front.
  if (ui().ActivateRunningInstance()) return 0;
  // A save cut off by a crash or a kill leaves its file whole but may leave its temporary
  // beside it; this instance alone writes the store now.
  RemoveLeftoverTemporaries(StoreRoot());

  g.currentLatitude.store(NO_POSITION);
  g.currentLongitude.store(NO_POSITION);
  g.previousLatitude.store(NO_POSITION);
  g.previousLongitude.store(NO_POSITION);
  g.statusBoxWidth.store(STATUS_BOX_WIDTH);
  g.statusBoxHeight.store(STATUS_BOX_HEIGHT);
  g.announcementTimer.store(0);
  g.reservedBottom.store(MENU_BAR_HEIGHT);

  if (!ui().CreateMainWindow()) {
    // A backend that failed after the creation handler ran must not leave its threads.
    if (windowAlive.exchange(false)) StopPermanentThreads();
    return 0;
  }
  ui().InvalidateWindow();
  // An empty store says how to begin, until a map is shown.
  DecideStartHint();
  // What was open last time comes back, but a map named at start wins over its map.
  RestoreSession(!startMap.empty());
  if (!startMap.empty()) OpenStartMap(startMap);
  return ui().RunMessageLoop();
}

void OnCreate() {
  windowAlive.store(true);
  PlaceNavigationDataOnEveryMap();
  BeginSessionRun();
  PermanentThreads& t = Threads();

  g.currentMapFilePath[0] = 0;

  if (!ui().CreateMenuBar(MENU_BAR_MAIN)) {
    ui().MessageBox(u"SHCreateMenuBar Failed", u"Error", MB_OK);
  } else {
    ShowKeysInMenus();
  }

  g.workerStop.store(0);
  // The position worker starts here, first of the permanent threads.
  t.positionWorker.Start(PositionWorkerThread);

  UpdateMapMenus();
  UpdateGpsMenu();
  UpdateWindowTitle();

  // From the first start on "\SetupG.set" exists.
  if (ReadUserSettings(g.userSettings) == 0) WriteUserSettings(g.userSettings);
  ReadAlarmSettings(alarmSettings);
  ReadGpsAverageSetting();

  g.mapDefinition.mapFilePath[0] = 0;

  g.tickerStop.store(0);
  t.ticker.Start(TickerThread);

  g.mapCheckStop.store(0);
  // The map check thread starts here, third.
  t.mapCheck.Start(MapCheckThread);

  SaveIdleTimeouts();

  g.keepAwakeStop.store(0);
  t.keepAwake.Start(KeepAwakeThread);
}

void OnPaint() {
  if (g.mapLoaded.load() != 1) {
    // No map shown: whatever the map area held (a closed picture, a dialog drawn over it)
    // gives way to the window's background.
    ClearMapArea();
    PaintStartHint();
    return;
  }
  PaintStartHint();  // a map shown ends the hint
  // A pick mode waiting for its tap holds the view: the repaint runs under its hold.
  RenderMapView();
}

void OnDestroy() {
  if (!windowAlive.exchange(false)) return;
  PermanentThreads& t = Threads();

  // What is shown now is kept for the next start, while the map can still be taken.
  SaveSessionAtExit();

  // Every waiter first: a pick mode gives the view back, and no thread waits for the view
  // any more, so that none of the joins below waits for a thread that waits for the view.
  EndPickMode();
  StopViewWaits();
  g.mapCheckStop.store(1);

  // The keep-awake thread is joined before the restore, so that a pass of it cannot write
  // the long time-out again after the device's own values are back.
  g.keepAwakeStop.store(1);
  t.keepAwake.Join();
  RestoreIdleTimeouts();

  // The map check thread ends before the picture is closed: a search it was running could
  // otherwise open a map again behind the shutdown. It polls its flag between its steps, and
  // its wait for the view has ended with the waits.
  t.mapCheck.Join();

  if (g.mapLoaded.load() == 1) CloseMapPicture();

  g.tickerStop.store(1);
  g.workerStop.store(1);

  if (g.gpsConnected.load() == 1) GpsDisconnect();
  StopReceiverRecording();  // the link's reader has ended: the log is whole

  if (MapPictureOpen()) CloseMapPicture();

  // The worker handshake before the navigation data is released: nothing lets the worker
  // into the track any more, and it is outside its cycle.
  g.recordingTrack.store(0);
  g.showTrack.store(0);
  g.showWay.store(0);
  g.mapCalibrated.store(0);
  const WorkerKeptOut workerOut;
  // A track playback reads the track at every step. The close box still works while one
  // runs: it is ended as a tap on the map ends it, and has left its loop before the track
  // goes. Each step is short (its pause, the wait for the worker, a wait for the view, which
  // the waits' stop has ended).
  EndPlayback();
  FreeTrack();
  FreeWay();
  FreeWaypoints();

  UiAwareSleep(SHUTDOWN_PAUSE_MS);
  StopPermanentThreads();
  ui().PostQuitMessage(0);
}

intptr_t MainWindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case WM_CREATE:
      OnCreate();
      return 0;
    case WM_DESTROY:
      OnDestroy();
      return 0;
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_SIZE:
      ResizeMapView();
      return 0;
    case WM_CLOSE:
      // The window's close box destroys the window; the destruction handler shuts down. A
      // track or way no file holds is saved first, or the window stays on Cancel.
      if (!ConfirmUnsavedDataLoss()) return WM_CLOSE_REFUSED;
      ui().DestroyMainWindow();
      return 0;
    case WM_COMMAND:
      HandleCommand(static_cast<int>(wParam & 0xFFFF));
      return 0;
    case WM_KEYDOWN:
      return HandleShellKey(wParam, lParam);
    case WM_MOUSEWHEEL:
      // Each WHEEL_DELTA is one zoom step, about the point under the pointer.
      ZoomStepsAt(static_cast<int16_t>((wParam >> 16) & 0xFFFF) / WHEEL_DELTA, StylusX(lParam),
                  StylusY(lParam));
      return 0;
    case WM_LBUTTONDOWN:
      return HandleStylusDown(lParam);
    case WM_MOUSEMOVE:
      return HandleStylusMove(lParam);
    case WM_LBUTTONUP:
      return HandleStylusUp(lParam);
    case WM_DROPFILES:
      // A dropped map definition or picture opens as one named at start does; as a menu
      // command, not during a playback, and a pick mode waiting for its tap ends first.
      if (g.commandsEnabled.load() == 0 || lParam == 0) return 0;
      EndPickMode();
      OpenStartMap(reinterpret_cast<const char*>(lParam));
      return 0;
    default:
      return 0;
  }
}

}  // namespace vm
