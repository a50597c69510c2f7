#include "shell/keys.h"

#include "core/cooperation.h"
#include "core/state.h"
#include "maps/map_picture.h"
#include "maps/map_render.h"
#include "platform/ui.h"
#include "resources/ids.h"
#include "shell/commands.h"
#include "shell/stylus.h"
#include "shell/zoom_input.h"

namespace vm {

namespace {

enum class KeyAction {
  Command,      // the menu command `commandId`
  TrackToggle,  // Track "Start" while not recording, "Stop" while recording
  ZoomIn,       // one zoom step in about the centre
  ZoomOut,      // one zoom step out about the centre
  Home,         // reference point 1 to the centre
};

struct KeyBinding {
  uintptr_t key;
  bool control;
  KeyAction action;
  int commandId;          // for KeyAction::Command
  const WChar* menuKeys;  // shown beside the command's menu items; nullptr: not shown
};

// Virtual keys of the plus and minus keys of the main keyboard and of the keypad.
constexpr uintptr_t VK_OEM_PLUS = 0xBB;
constexpr uintptr_t VK_OEM_MINUS = 0xBD;
constexpr uintptr_t VK_ADD = 0x6B;
constexpr uintptr_t VK_SUBTRACT = 0x6D;

constexpr KeyBinding KEYS[] = {
    {'O', true, KeyAction::Command, CMD_LOAD_MAP, u"Ctrl+O"},
    {'Q', true, KeyAction::Command, CMD_EXIT, u"Ctrl+Q"},
    {VK_F1, false, KeyAction::Command, CMD_HELP, u"F1"},
    {VK_SPACE, false, KeyAction::Command, CMD_CENTER_POSITION, u"Space"},
    {'C', false, KeyAction::Command, CMD_CENTER_POSITION, nullptr},
    {'T', true, KeyAction::TrackToggle, 0, nullptr},
    {VK_OEM_PLUS, true, KeyAction::ZoomIn, 0, nullptr},
    {VK_ADD, true, KeyAction::ZoomIn, 0, nullptr},
    {VK_OEM_MINUS, true, KeyAction::ZoomOut, 0, nullptr},
    {VK_SUBTRACT, true, KeyAction::ZoomOut, 0, nullptr},
    {VK_HOME, false, KeyAction::Home, 0, nullptr},
};

void Run(const KeyBinding& binding) {
  switch (binding.action) {
    case KeyAction::Command:
      HandleCommand(binding.commandId);
      return;
    case KeyAction::TrackToggle:
      HandleCommand(g.recordingTrack.load() == 1 ? CMD_TRACK_STOP : CMD_TRACK_START);
      return;
    case KeyAction::ZoomIn:
      ZoomStepsAtCentre(1);
      return;
    case KeyAction::ZoomOut:
      ZoomStepsAtCentre(-1);
      return;
    case KeyAction::Home:
      // A key, like the menu, does nothing while a playback runs.
      if (g.commandsEnabled.load() != 0) CentreOnReferencePoint1();
      return;
  }
}

}  // namespace

intptr_t HandleShellKey(uintptr_t key, intptr_t modifiers) {
  const bool control = (modifiers & KEY_CONTROL) != 0;
  for (const KeyBinding& binding : KEYS) {
    if (binding.key == key && binding.control == control) {
      Run(binding);
      return 0;
    }
  }
  // The arrow keys scroll with any modifier, as they always have.
  return HandleKeyDown(key);
}

void ShowKeysInMenus() {
  for (const KeyBinding& binding : KEYS)
    if (binding.menuKeys != nullptr) ui().SetMenuShortcut(binding.commandId, binding.menuKeys);
  ui().SetMenuShortcut(CMD_TRACK_START, u"Ctrl+T");
  ui().SetMenuShortcut(CMD_TRACK_STOP, u"Ctrl+T");
}

void CentreOnReferencePoint1() {
  if (g.mapLoaded.load() != 1 || PickModeHoldsView()) return;
  const ViewHold view = TryTakeView(ViewOwner::UserCommand);
  if (!view || g.mapLoaded.load() != 1) return;
  const MapCalibration calibration = CurrentCalibration();
  const Rect client = ui().GetClientRect();
  const int32_t mapHeight = client.bottom - g.reservedBottom.load();
  const float scale = g.mapView.scale.load();
  g.mapView.scrollX.store(calibration.pixelX[0] -
                          static_cast<int32_t>(static_cast<float>(client.right / 2) * scale));
  g.mapView.scrollY.store(calibration.pixelY[0] -
                          static_cast<int32_t>(static_cast<float>(mapHeight / 2) * scale));
  ClampScroll();
  ReadVisibleRows();
  RenderMapView();
}

}  // namespace vm
