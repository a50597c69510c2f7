// The window, dialog, menu, drawing, sound, power and cursor operations that the rest of
// Vellomap asks of the device. One interface, two backends: platform/qt (the real window)
// and platform/headless (the same interface with no screen, driven by tests).
//
// Threads: unless a method says otherwise it may be called from any thread. A backend hands
// whatever must run on the user-interface thread (message boxes, menu updates, dialog control
// texts) over to that thread itself; callers never need to know which thread they are on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/wide.h"

namespace vm {

// ---- Window messages delivered to MainWindowProc (the device's own numbers) ----
inline constexpr uint32_t WM_CREATE = 0x0001;
inline constexpr uint32_t WM_DESTROY = 0x0002;
inline constexpr uint32_t WM_SIZE = 0x0005;
inline constexpr uint32_t WM_PAINT = 0x000F;
inline constexpr uint32_t WM_CLOSE = 0x0010;
// What MainWindowProc returns for a WM_CLOSE after which the window stays (the user cancelled).
inline constexpr intptr_t WM_CLOSE_REFUSED = 1;
inline constexpr uint32_t WM_KEYDOWN = 0x0100;
inline constexpr uint32_t WM_COMMAND = 0x0111;
inline constexpr uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr uint32_t WM_LBUTTONUP = 0x0202;
// The wheel turned, or a pinch opened or closed, over the map: the high 16 bits of wParam are
// the signed distance, WHEEL_DELTA for each zoom step in (positive) or out; lParam is the
// window position under the pointer (or between the fingers), as in the stylus messages.
inline constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
inline constexpr int WHEEL_DELTA = 120;
// A file dropped on the window: lParam is its host path, UTF-8 and 0-terminated, valid for the
// call only.
inline constexpr uint32_t WM_DROPFILES = 0x0233;

// Virtual key codes of WM_KEYDOWN (wParam).
inline constexpr uintptr_t VK_LEFT = 0x25;
inline constexpr uintptr_t VK_UP = 0x26;
inline constexpr uintptr_t VK_RIGHT = 0x27;
inline constexpr uintptr_t VK_DOWN = 0x28;
inline constexpr uintptr_t VK_SPACE = 0x20;
inline constexpr uintptr_t VK_HOME = 0x24;
inline constexpr uintptr_t VK_F1 = 0x70;
// Letter keys are their capital letter's code ('C', 'O', 'Q', 'T').
// WM_KEYDOWN's lParam: the modifier keys held with the key.
inline constexpr intptr_t KEY_CONTROL = 0x1;

// Stylus messages carry the window position in lParam: x in the low 16 bits, y in the high
// 16 bits, both signed.
inline intptr_t MakeStylusParam(int x, int y) {
  return static_cast<intptr_t>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) |
                               static_cast<uint16_t>(x));
}
inline int StylusX(intptr_t lParam) { return static_cast<int16_t>(lParam & 0xFFFF); }
inline int StylusY(intptr_t lParam) { return static_cast<int16_t>((lParam >> 16) & 0xFFFF); }

// ---- Message boxes ----
inline constexpr uint32_t MB_OK = 0x00;
inline constexpr uint32_t MB_OKCANCEL = 0x01;
inline constexpr uint32_t MB_YESNOCANCEL = 0x03;  // the type of AskChoice's boxes
inline constexpr uint32_t MB_ICONERROR = 0x10;
inline constexpr uint32_t MB_ICONWARNING = 0x30;
inline constexpr uint32_t MB_ICONINFORMATION = 0x40;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;  // AskChoice: the first named button
inline constexpr int IDNO = 7;   // AskChoice: the second named button

// The two named answers of a question that can also be cancelled ("Way", "Track").
struct ChoiceButtons {
  const WChar* first;
  const WChar* second;
};

// ---- Geometry and colour ----
// Rectangles are half-open: right and bottom are not included.
struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Rect&) const = default;
};

// COLORREF: 0x00BBGGRR.
using Colour = uint32_t;
inline constexpr uint8_t ColourRed(Colour c) { return c & 0xFF; }
inline constexpr uint8_t ColourGreen(Colour c) { return (c >> 8) & 0xFF; }
inline constexpr uint8_t ColourBlue(Colour c) { return (c >> 16) & 0xFF; }

// A clipping region built from rectangles by union, exclusive or and intersection, replayed
// in order.
class Region {
 public:
  enum class Op { Set, Union, Xor, Intersect };
  struct Step {
    Op op;
    Rect rect;
  };
  explicit Region(Rect r) { steps_.push_back({Op::Set, r}); }
  void Union(Rect r) { steps_.push_back({Op::Union, r}); }
  void Xor(Rect r) { steps_.push_back({Op::Xor, r}); }
  void Intersect(Rect r) { steps_.push_back({Op::Intersect, r}); }
  bool Contains(int32_t x, int32_t y) const;
  const std::vector<Step>& steps() const { return steps_; }

 private:
  std::vector<Step> steps_;
};

// A palettized picture to stretch onto the window: 4 or 8 bits per pixel, rows bottom first
// (row 0 is the lowest), `stride` bytes per row. The palette entries are the picture's own
// 4-byte entries: blue, green, red, reserved.
struct BitmapView {
  int32_t width = 0;
  int32_t height = 0;
  int bitsPerPixel = 8;
  const uint8_t* bits = nullptr;
  size_t stride = 0;
  const uint8_t* palette = nullptr;  // paletteCount * 4 bytes
  int paletteCount = 0;
  // Changes whenever the bits, the palette or the size change, so that a backend may keep
  // what it made of an unchanged bitmap between draws; 0 means unknown (nothing may be kept).
  uint64_t generation = 0;
};

// Drawing on the main window's framebuffer. Obtained with Ui::GetDC; destroying it releases
// the context, after which the user-interface thread presents what was drawn.
class DeviceContext {
 public:
  virtual ~DeviceContext() = default;
  // Replaces the clipping region (window pixels). Until called, the whole client area.
  virtual void SelectClipRegion(const Region& region) = 0;
  // A solid two-point polyline of the given pen width.
  virtual void Polyline(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Colour colour,
                        int16_t width) = 0;
  // An unfilled ellipse in the bounding box, outlined with a pen of the given width.
  virtual void Ellipse(Rect box, Colour colour, int16_t width) = 0;
  virtual void FillRect(Rect rect, Colour colour) = 0;
  enum class TextAlign { Left, Centre, Right };
  // Text in a rectangle, opaque background of `background`.
  virtual void DrawText(const WChar* text, Rect rect, Colour textColour, Colour background,
                        TextAlign align) = 0;
  // The pixels across that DrawText takes for the text, in the context's font.
  virtual int32_t TextWidth(const WChar* text) = 0;
  // Stretch-copies the source rectangle of the bitmap onto the destination rectangle
  // (source coordinates count rows from the top of the picture, as the device does).
  virtual void StretchBitmap(const BitmapView& bitmap, Rect source, Rect destination) = 0;
  // Runs `draw`, which draws lines, ellipses, fills and text on this context (no bitmap), as
  // one drawing: the backend makes ready once for all of its shapes instead of once a shape,
  // and the pixels come out as the same calls one by one would give. The window's picture
  // may be held for the whole of it, so nothing in `draw` waits for another thread.
  virtual void Batch(const std::function<void()>& draw) { draw(); }
};

// ---- Dialogs from templates (resources/) ----
enum class ControlKind { Label, Edit, ReadOnlyEdit, ComboBox, ListBox, CheckBox, Button, GroupBox, Icon };

struct ControlTemplate {
  ControlKind kind;
  int id;  // -1 for labels and group boxes nobody addresses
  const char16_t* text;
  Rect rect;  // dialog units: roughly pixels of a 240-pixel-wide screen
};

struct DialogTemplate {
  int id;
  const char16_t* caption;
  int width;
  int height;
  std::vector<ControlTemplate> controls;
};

// An open dialog, as passed to its procedure. 0 is no dialog; operations on a handle whose
// dialog has closed do nothing (and the getters return empty values).
using DialogHandle = int32_t;

enum class DialogEvent {
  Init,     // the dialog opens; commandId is 0
  Command,  // a button was pressed; commandId is its control id (IDCANCEL for the close box)
  Picked,   // the user chose an entry of combo box commandId, also the one already selected
};
// Returns true when it handled the event.
using DialogProc = std::function<bool(DialogHandle dialog, DialogEvent event, int commandId)>;

// ---- Menus from the menu template (resources/) ----
struct MenuItemTemplate {
  int id;              // command identifier; 0 for a separator or a sub-menu
  const char16_t* text;  // nullptr for a separator
  std::vector<MenuItemTemplate> children;  // a sub-menu when not empty
};
struct MenuButtonTemplate {
  int buttonId;
  const char16_t* text;
  std::vector<MenuItemTemplate> items;
};

// ---- Icons (resources/) ----
// A picture resource: `width` x `height` pixels, row 0 at the top. Each pixel is one
// character of `rows`, looked up in `palette`; a character missing from the palette (the
// blank) is transparent.
struct IconImage {
  int id;
  int width;
  int height;
  const char* const* rows;
  struct Entry {
    char key;
    Colour colour;  // 0x00BBGGRR
  };
  const Entry* palette;
  int paletteCount;

  // The colour of pixel (x, y); false for a transparent pixel or a position outside.
  bool Pixel(int x, int y, Colour& colour) const;
};

// An Icon control names its icon resource by number in its text (u"103"); 0 for anything
// else.
int IconResourceOf(const ControlTemplate& control);

// ---- Where a backend finds the templates ----
// The backends know no resource of their own: the program hands them its dialog templates,
// menu bars and icons (resources/), a test may hand them others. Each lookup returns nullptr
// for an unknown id.
using DialogTemplateSource = std::function<const DialogTemplate*(int templateId)>;
using MenuTemplateSource = std::function<const std::vector<MenuButtonTemplate>*(int menuBarId)>;
using IconSource = std::function<const IconImage*(int iconId)>;
struct UiResources {
  DialogTemplateSource dialogs;
  MenuTemplateSource menus;
  IconSource icons;
  int programIcon = 0;  // the icon resource of the main window; 0 for none
};

// ---- File pickers ----
struct FileDialogRequest {
  const WChar* title;       // "Open File", "Save As"
  const WChar* filterName;  // "Map file"
  const WChar* pattern;     // "*.map"
  int nameCapacity;         // units of the name buffer, terminator included (50)
  // The folder the chooser opens in, as the program writes paths ("\maps", or a host path);
  // nullptr, empty or a folder that has gone: the root of the file store.
  const WChar* startFolder = nullptr;
};

// ---- Progress boxes ----
// What a task that runs under a progress box sees of it, from the task's own thread. The
// box's text and bar are handed to the user-interface thread, which shows them; the task
// never touches a widget.
class ProgressReport {
 public:
  virtual ~ProgressReport() = default;
  // The line of text under the caption and the bar, 0 to 100 (clamped).
  virtual void Show(const WChar* text, int percent) = 0;
  // True once the user pressed "Cancel" or closed the box; the task should then end soon.
  virtual bool Cancelled() = 0;
};
using ProgressTask = std::function<void(ProgressReport& report)>;

enum class IdleTimeout { Battery, External };

class Ui {
 public:
  virtual ~Ui() = default;

  // -- start-up and the message loop (user-interface thread) --
  // Another running instance found and brought to the front.
  virtual bool ActivateRunningInstance() = 0;
  // Creates the main window; MainWindowProc receives WM_CREATE inside this call.
  virtual bool CreateMainWindow() = 0;
  // Creates the menu bar from the menu template; false when that fails.
  virtual bool CreateMenuBar(int menuBarId) = 0;
  // Runs until PostQuitMessage; returns its exit code.
  virtual int RunMessageLoop() = 0;
  virtual void PostQuitMessage(int exitCode) = 0;
  // Destroys the main window: MainWindowProc receives WM_DESTROY on the user-interface thread.
  virtual void DestroyMainWindow() = 0;
  virtual bool IsUiThread() = 0;
  // The main window's title (any thread). Without a window it is kept for the next one.
  virtual void SetWindowTitle(const WChar* title) { (void)title; }
  // Called by the user-interface thread from inside its sleep-and-poll loops (waiting for
  // the view lock or for the position worker): shows the message boxes and applies the menu
  // and dialog updates that other threads have handed over meanwhile, so that a wait of the
  // user-interface thread never deadlocks with a thread that waits for its message box.
  virtual void ServeOtherThreads() = 0;

  // -- the window and drawing (any thread) --
  virtual Rect GetClientRect() = 0;
  virtual std::unique_ptr<DeviceContext> GetDC() = 0;
  // Asks for a WM_PAINT.
  virtual void InvalidateWindow() = 0;

  // -- menus (any thread; nothing happens without a menu bar) --
  virtual bool HasMenuBar() = 0;
  virtual void EnableMenuItem(int commandId, bool enabled) = 0;
  virtual void CheckMenuItem(int commandId, bool checked) = 0;
  // Shows `keys` ("Ctrl+O") beside the items of command `commandId` where the platform shows
  // shortcuts; the keys themselves reach the window as WM_KEYDOWN. Nothing by default.
  virtual void SetMenuShortcut(int /*commandId*/, const WChar* /*keys*/) {}

  // -- boxes, dialogs and pickers --
  // Any thread: from another thread the box is shown by the user-interface thread and the
  // caller blocks until it is dismissed. Returns IDOK or IDCANCEL.
  virtual int MessageBox(const WChar* text, const WChar* caption, uint32_t flags) = 0;
  // A question with three buttons: the two of `buttons` and "Cancel". Any thread, handed to
  // the user-interface thread as MessageBox is. Returns IDYES for the first, IDNO for the
  // second, IDCANCEL for "Cancel", Escape and the close box.
  virtual int AskChoice(const WChar* text, const WChar* caption, const ChoiceButtons& buttons) = 0;
  // Modal dialog from template `templateId`, user-interface thread. Returns the value given
  // to EndDialog.
  virtual int DialogBox(int templateId, DialogProc proc) = 0;
  virtual void EndDialog(DialogHandle dialog, int result) = 0;
  // Dialog controls, any thread.
  virtual void SetItemText(DialogHandle dialog, int id, const WChar* text) = 0;
  // Copies at most capacity - 1 units and a terminator; returns the units copied.
  virtual int GetItemText(DialogHandle dialog, int id, WChar* buffer, int capacity) = 0;
  virtual void ComboReset(DialogHandle dialog, int id) = 0;
  virtual void ComboAdd(DialogHandle dialog, int id, const WChar* text) = 0;
  virtual void ComboSetSelection(DialogHandle dialog, int id, int index) = 0;
  virtual int ComboGetSelection(DialogHandle dialog, int id) = 0;  // -1 for none
  virtual void ListReset(DialogHandle dialog, int id) = 0;
  virtual void ListAdd(DialogHandle dialog, int id, const WChar* text) = 0;
  // The list's entries replaced by `items` in one step, none selected: a day's track of
  // 86,400 lines is shown at once, where adding them one by one would keep the window busy.
  virtual void ListSetItems(DialogHandle dialog, int id, std::vector<std::u16string> items) = 0;
  virtual void ListRemove(DialogHandle dialog, int id, int index) = 0;
  virtual void ListSetSelection(DialogHandle dialog, int id, int index) = 0;
  virtual int ListGetSelection(DialogHandle dialog, int id) = 0;  // -1 for none
  virtual int ListCount(DialogHandle dialog, int id) = 0;
  virtual void SetCheck(DialogHandle dialog, int id, bool checked) = 0;
  virtual bool GetCheck(DialogHandle dialog, int id) = 0;
  virtual void EnableItem(DialogHandle dialog, int id, bool enabled) = 0;

  // Where the dialogs, the menu bar and the icons come from; set before CreateMainWindow
  // (user-interface thread).
  virtual void SetResources(UiResources resources) = 0;

  // The platform's open and save dialogs (user-interface thread). On success the chosen
  // path is written to `result` (at most request.nameCapacity - 1 units) and true returned.
  virtual bool GetOpenFileName(const FileDialogRequest& request, WChar* result) = 0;
  virtual bool GetSaveFileName(const FileDialogRequest& request, WChar* result) = 0;

  // User-interface thread: runs `task` on a thread of its own under a modal progress box
  // titled `caption` (a line of text, a bar and a "Cancel" button) and returns once the task
  // has returned. Meanwhile the user-interface thread keeps serving its events and the other
  // threads' requests; it never waits for the task in a way the task could block. True when
  // the task ran without the user cancelling it.
  virtual bool RunWithProgress(const WChar* caption, ProgressTask task) = 0;

  // -- cursor, sound, power (any thread) --
  virtual void SetWaitCursor(bool on) = 0;
  // Plays WAVE data and returns when it has ended; silent without a sound device.
  virtual void PlaySoundSync(const uint8_t* wave, size_t size) = 0;
  virtual int32_t GetIdleTimeout(IdleTimeout which) = 0;
  virtual void SetIdleTimeout(IdleTimeout which, int32_t seconds) = 0;
};

// The main window's procedure, implemented by the shell. Backends deliver every window
// message to it on the user-interface thread.
intptr_t MainWindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam);

// The backend in use. Set once by the program's main (or a test) before anything else runs.
Ui& ui();
void SetUi(Ui* backend);
bool HasUi();

}  // namespace vm
