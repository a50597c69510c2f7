// The headless backend: the platform interface with no screen, driven by tests.
//
// Threads: the thread that constructs a HeadlessUi is its user-interface thread. A message
// box asked from another thread waits in a queue until the user-interface thread serves it
// (RunMessageLoop, ServeOtherThreads, ServeFor, PumpMessages); the asking thread blocks until
// then. Menu updates and dialog control texts from other threads need no hand-over here:
// they are applied at once under the backend's lock. Drawing may come from any thread; the
// framebuffer has a lock of its own.
//
// A progress box (RunWithProgress) runs its task on a thread of its own; what the task shows
// is recorded under the backend's lock, and the user-interface thread, serving the other
// threads' boxes meanwhile, presses "Cancel" when a test asked it to (QueueProgressCancel).
//
// Dialog and menu templates come from a template source (SetTemplateSource), so that this
// backend does not depend on resources/: without one, DialogBox returns -1 and
// CreateMenuBar fails.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless/raster.h"
#include "platform/ui.h"

namespace vm {

class HeadlessUi;

using DialogScript = std::function<void(HeadlessUi& hui, DialogHandle dialog)>;

// One drawing call on a device context, as asked (before clipping).
struct DrawCall {
  enum class Kind { Polyline, Ellipse, FillRect, DrawText, StretchBitmap };
  Kind kind = Kind::Polyline;
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // Polyline end points
  Rect rect;                               // Ellipse box, FillRect, DrawText; StretchBitmap dest
  Rect source;                             // StretchBitmap source rectangle
  Colour colour = 0;                       // pen, fill or text colour
  Colour background = 0;                   // DrawText
  int width = 0;                           // pen width
  std::u16string text;                     // DrawText
  DeviceContext::TextAlign align = DeviceContext::TextAlign::Left;
  int32_t bitmapWidth = 0, bitmapHeight = 0;  // StretchBitmap
  int bitsPerPixel = 0;                       // StretchBitmap
  std::optional<Region> clip;  // the clipping region in force; nullopt: the whole window
};

struct MessageBoxRecord {
  std::u16string text;
  std::u16string caption;
  uint32_t flags = 0;
  bool fromUiThread = true;
  int answer = IDOK;                    // what the box returned
  std::vector<std::u16string> buttons;  // AskChoice's three buttons, in order; else empty
};

struct FileDialogRecord {
  bool save = false;  // GetSaveFileName; false: GetOpenFileName
  std::u16string title;
  std::u16string filterName;
  std::u16string pattern;
  int nameCapacity = 0;
  std::u16string startFolder;  // empty for none
};

struct IdleTimeoutSet {
  IdleTimeout which;
  int32_t seconds;
  bool operator==(const IdleTimeoutSet&) const = default;
};

class HeadlessUi final : public Ui {
 public:
  // The client area, `width` by `height` pixels, white.
  HeadlessUi(int32_t width, int32_t height);
  ~HeadlessUi() override;
  HeadlessUi(const HeadlessUi&) = delete;
  HeadlessUi& operator=(const HeadlessUi&) = delete;

  // ---- set-up by the program or the test ----
  // The program's entry wires resources/ (ProgramResources); a test may wire its own
  // dialogs and menus: SetTemplateSource(&FindTestDialog, &FindTestMenu). No icon is drawn.
  void SetResources(UiResources resources) override;
  void SetTemplateSource(DialogTemplateSource dialogs, MenuTemplateSource menus);

  // ---- events (delivered to MainWindowProc on the calling thread) ----
  intptr_t Send(uint32_t message, uintptr_t wParam, intptr_t lParam);
  intptr_t Command(int commandId);
  intptr_t Key(uintptr_t virtualKey);
  intptr_t StylusDown(int x, int y);
  intptr_t StylusMove(int x, int y);
  intptr_t StylusUp(int x, int y);
  // Resizes the client area (pixels in both sizes are kept, new ones white), then WM_SIZE
  // with lParam = width | height << 16.
  intptr_t Resize(int32_t width, int32_t height);
  intptr_t Paint();
  // Queues work for the user-interface thread's message loop (any thread).
  void Post(std::function<void()> work);
  // User-interface thread: serves the waiting message boxes, runs the posted work and a
  // pending paint once, without waiting. For tests that run no message loop.
  void PumpMessages();
  // User-interface thread: serves other threads' message boxes for `milliseconds`.
  void ServeFor(int milliseconds);
  // User-interface thread: serves other threads' message boxes until `done` returns true or
  // `timeoutMilliseconds` passed; returns the last value of `done`.
  bool ServeUntil(const std::function<bool()>& done, int timeoutMilliseconds);
  // Message boxes asked by other threads and not yet served.
  int PendingMessageBoxes();

  // ---- framebuffer ----
  Colour Pixel(int32_t x, int32_t y);  // 0xFFFFFFFF out of range
  void Fill(Colour colour);
  int32_t Width();
  int32_t Height();
  // Writes the framebuffer as an RGB PNG file (no compression). False when the file fails.
  bool SavePng(const std::string& path);
  std::vector<DrawCall> DrawCalls();
  void ClearDrawCalls();
  int Presents();           // device contexts released
  int Invalidations();      // InvalidateWindow calls
  int PaintsFromLoop();     // WM_PAINT sent by the message loop for an invalidation

  // ---- message boxes ----
  std::vector<MessageBoxRecord> MessageBoxes();
  // The answer of the next box (in order; IDOK when none is queued). A box that has only an
  // OK button takes its answer from the queue too but always returns IDOK; an AskChoice box
  // returns IDYES, IDNO or IDCANCEL as queued, and IDYES for anything else.
  void QueueMessageBoxAnswer(int answer);
  void ClearMessageBoxes();

  // ---- dialogs ----
  // When the program next opens dialog `templateId`, the script runs after the procedure's
  // Init. A dialog with no script queued is closed with IDCANCEL.
  void QueueDialogScript(int templateId, DialogScript script);
  // Delivers DialogEvent::Command `id` to the dialog's procedure on the calling thread;
  // false (nothing delivered) when the dialog is not open or the control is disabled.
  bool PressButton(DialogHandle dialog, int id);
  // What a user choosing entry `index` of combo box `id` does: selects it, even when it is
  // selected already, and delivers DialogEvent::Picked `id`. False as for PressButton, or
  // when there is no such entry.
  bool PickComboEntry(DialogHandle dialog, int id, int index);
  // What a user typing does: false (nothing changed) for a read-only or disabled edit.
  bool TypeText(DialogHandle dialog, int id, const std::u16string& text);
  std::vector<int> DialogsOpened();
  // The newest open dialog of that template; 0 when none.
  DialogHandle OpenDialog(int templateId);
  bool DialogOpen(DialogHandle dialog);
  // Control state for assertions (empty / false / nullopt for unknown controls).
  std::u16string ItemText(DialogHandle dialog, int id);
  std::optional<bool> ItemEnabled(DialogHandle dialog, int id);
  std::vector<std::u16string> ComboItems(DialogHandle dialog, int id);
  std::vector<std::u16string> ListItems(DialogHandle dialog, int id);

  // ---- progress boxes ----
  struct ProgressRecord {
    std::u16string caption;
    std::vector<std::u16string> texts;  // every text shown, in order
    std::vector<int> percents;          // the bar beside each text
    bool cancelled = false;             // "Cancel" was pressed
    bool open = true;                   // the task has not returned yet
  };
  // Every progress box opened so far, the open one last.
  std::vector<ProgressRecord> ProgressBoxes();
  // Presses "Cancel" of the open progress box (any thread); false when none is open.
  bool PressProgressCancel();
  // The next progress box gets "Cancel" pressed by the user-interface thread, as a user
  // would press it, once it has shown a text for which `when` is true.
  void QueueProgressCancel(std::function<bool(const std::u16string& text)> when);

  // ---- file pickers ----
  void QueueOpenFileName(std::optional<std::u16string> answer);  // nullopt: cancelled
  void QueueSaveFileName(std::optional<std::u16string> answer);
  std::vector<FileDialogRecord> FileDialogsAsked();

  // ---- menus ----
  void SetMenuBarFails(bool fails);
  std::optional<bool> MenuEnabled(int commandId);
  std::optional<bool> MenuChecked(int commandId);
  // Number of EnableMenuItem / CheckMenuItem calls that reached an item.
  int MenuUpdates();

  // ---- cursor, sound, power ----
  bool WaitCursorOn();
  std::vector<bool> WaitCursorLog();
  std::vector<std::vector<uint8_t>> SoundsPlayed();
  // The device's values (not logged). At construction: battery 180 s, external 300 s.
  void SetDeviceIdleTimeouts(int32_t batterySeconds, int32_t externalSeconds);
  std::vector<IdleTimeoutSet> IdleTimeoutLog();

  // ---- start-up and shutdown ----
  int ActivateCalls();
  // The main window's title as last set; empty before.
  std::u16string WindowTitle();
  void SetAnotherInstanceRunning(bool running);
  void SetCreateMainWindowFails(bool fails);
  std::optional<int> QuitCode();
  bool WindowCreated();
  bool WindowDestroyed();

  // ---- Ui ----
  bool ActivateRunningInstance() override;
  bool CreateMainWindow() override;
  bool CreateMenuBar(int menuBarId) override;
  int RunMessageLoop() override;
  void PostQuitMessage(int exitCode) override;
  void DestroyMainWindow() override;
  bool IsUiThread() override;
  void SetWindowTitle(const WChar* title) override;
  void ServeOtherThreads() override;
  Rect GetClientRect() override;
  std::unique_ptr<DeviceContext> GetDC() override;
  void InvalidateWindow() override;
  bool HasMenuBar() override;
  void EnableMenuItem(int commandId, bool enabled) override;
  void CheckMenuItem(int commandId, bool checked) override;
  int MessageBox(const WChar* text, const WChar* caption, uint32_t flags) override;
  int AskChoice(const WChar* text, const WChar* caption, const ChoiceButtons& buttons) override;
  int DialogBox(int templateId, DialogProc proc) override;
  void EndDialog(DialogHandle dialog, int result) override;
  void SetItemText(DialogHandle dialog, int id, const WChar* text) override;
  int GetItemText(DialogHandle dialog, int id, WChar* buffer, int capacity) override;
  void ComboReset(DialogHandle dialog, int id) override;
  void ComboAdd(DialogHandle dialog, int id, const WChar* text) override;
  void ComboSetSelection(DialogHandle dialog, int id, int index) override;
  int ComboGetSelection(DialogHandle dialog, int id) override;
  void ListReset(DialogHandle dialog, int id) override;
  void ListAdd(DialogHandle dialog, int id, const WChar* text) override;
  void ListSetItems(DialogHandle dialog, int id, std::vector<std::u16string> items) override;
  void ListRemove(DialogHandle dialog, int id, int index) override;
  void ListSetSelection(DialogHandle dialog, int id, int index) override;
  int ListGetSelection(DialogHandle dialog, int id) override;
  int ListCount(DialogHandle dialog, int id) override;
  void SetCheck(DialogHandle dialog, int id, bool checked) override;
  bool GetCheck(DialogHandle dialog, int id) override;
  void EnableItem(DialogHandle dialog, int id, bool enabled) override;
  bool GetOpenFileName(const FileDialogRequest& request, WChar* result) override;
  bool GetSaveFileName(const FileDialogRequest& request, WChar* result) override;
  bool RunWithProgress(const WChar* caption, ProgressTask task) override;
  void SetWaitCursor(bool on) override;
  void PlaySoundSync(const uint8_t* wave, size_t size) override;
  int32_t GetIdleTimeout(IdleTimeout which) override;
  void SetIdleTimeout(IdleTimeout which, int32_t seconds) override;

 private:
  class Dc;
  class Progress;
  struct Control {
    ControlKind kind = ControlKind::Label;
    std::u16string text;
    bool enabled = true;
    bool checked = false;
    std::vector<std::u16string> items;  // combo and list boxes
    int selection = -1;
  };
  struct Dialog {
    int templateId = 0;
    std::map<int, Control> controls;
    std::shared_ptr<DialogProc> proc;
    bool ended = false;
    int result = 0;
  };
  struct PendingBox {
    MessageBoxRecord record;
    bool done = false;
  };
  struct MenuItemState {
    bool enabled = true;
    bool checked = false;
  };

  // With mutex_ held.
  Control* FindControl(DialogHandle dialog, int id);
  Control* FindControl(DialogHandle dialog, int id, ControlKind kind);
  int TakeAnswer(uint32_t flags);
  // Records `record` as answered on this thread, or hands it to the user-interface thread
  // and waits for its answer. Not with mutex_ held.
  int AskBox(MessageBoxRecord record);
  void AddMenuItems(const std::vector<MenuItemTemplate>& items);
  // Taking mutex_.
  void ItemsReset(DialogHandle dialog, int id, ControlKind kind);
  void ItemsAdd(DialogHandle dialog, int id, ControlKind kind, const WChar* text);
  void ItemsSelect(DialogHandle dialog, int id, ControlKind kind, int index);
  int ItemsSelection(DialogHandle dialog, int id, ControlKind kind);

  bool FileDialog(bool save, const FileDialogRequest& request, WChar* result);
  bool Ended(DialogHandle dialog);
  // Records and paints one call; `locked`: the caller holds fbMutex_ already (a batch).
  void Draw(const DrawCall& call, const std::function<void(Raster&)>& paint, bool locked);

  const std::thread::id uiThread_;

  // The framebuffer and the drawing log: any thread, under fbMutex_.
  std::mutex fbMutex_;
  PixelBuffer fb_;
  std::vector<DrawCall> drawCalls_;
  std::atomic<int> presents_{0};

  // Everything else, under mutex_. cv_ wakes the message loop; boxDone_ wakes the threads
  // waiting for their message box.
  std::mutex mutex_;
  std::condition_variable cv_;
  std::condition_variable boxDone_;
  std::deque<std::shared_ptr<PendingBox>> pendingBoxes_;
  std::deque<std::function<void()>> posted_;
  bool quitPosted_ = false;
  std::optional<int> quitCode_;
  std::atomic<bool> invalidated_{false};
  std::atomic<int> invalidations_{0};
  std::atomic<int> loopPaints_{0};
  bool closing_ = false;
  int boxWaiters_ = 0;  // threads inside MessageBox waiting for the user-interface thread

  DialogTemplateSource dialogTemplates_;
  MenuTemplateSource menuTemplates_;

  std::vector<MessageBoxRecord> boxes_;
  std::deque<int> boxAnswers_;

  std::map<int, std::deque<DialogScript>> scripts_;
  std::map<DialogHandle, Dialog> dialogs_;
  DialogHandle nextDialog_ = 1;
  std::vector<int> dialogsOpened_;

  std::vector<ProgressRecord> progress_;
  std::optional<size_t> openProgress_;  // index in progress_ of the box that is open
  std::deque<std::function<bool(const std::u16string&)>> progressCancels_;

  std::deque<std::optional<std::u16string>> openAnswers_, saveAnswers_;
  std::vector<FileDialogRecord> fileDialogs_;

  bool menuBarFails_ = false;
  bool hasMenuBar_ = false;
  std::map<int, MenuItemState> menuItems_;
  int menuUpdates_ = 0;

  bool waitCursor_ = false;
  std::vector<bool> waitCursorLog_;
  std::vector<std::vector<uint8_t>> sounds_;
  int32_t batteryTimeout_ = 180;
  int32_t externalTimeout_ = 300;
  std::vector<IdleTimeoutSet> idleLog_;

  int activateCalls_ = 0;
  std::u16string windowTitle_;
  bool anotherInstance_ = false;
  bool createFails_ = false;
  bool windowCreated_ = false;
  bool windowDestroyed_ = false;
};

}  // namespace vm
