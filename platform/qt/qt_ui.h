// The real program's platform: the main window, its menu bar, dialogs, message boxes, file
// pickers, drawing, sound, the single-instance rule and keep-awake, on Qt 6 Widgets.
//
// Threads. The object is made on the thread that made the QApplication: the user-interface
// thread. Everything that touches a widget runs there. Another thread's request (a message
// box, a menu or dialog update, a dialog getter, the cursor, showing what it drew) is put in
// one queue of pending requests, in order, and the user-interface thread runs them:
//   - from its event loop (a wake-up event is posted whenever the queue gets work), which
//     also runs inside modal dialogs and message boxes, and
//   - from ServeOtherThreads, which the shell calls from every sleep-and-poll loop of the
//     user-interface thread.
// Requests that answer something (message boxes, getters) block their caller until served.
// That cannot deadlock: the user-interface thread never blocks on another thread except in
// those polling loops, which serve the queue, and no lock is held while a request runs or
// while a caller waits (the framebuffer lock covers one drawing operation at a time). Once
// the message loop has ended, waiting requests are answered with empty values (a message box
// with IDCANCEL, or IDOK when it has only the OK button) and new ones at once, so that no
// thread waits for a user-interface thread that is gone.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QImage>

#include <atomic>
#include <deque>
#include <future>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/qt/framebuffer.h"
#include "platform/qt/keep_awake.h"
#include "platform/qt/single_instance.h"
#include "platform/ui.h"

class QAction;
class QMenu;
class QToolButton;
class QWidget;

namespace vm {

class MapWindow;
struct OpenDialog;

class QtUi final : public Ui {
 public:
  // The main window's client size at creation: a handheld held upright (it fits a 1366 x 768
  // screen with its frame and menu bar).
  static constexpr int DEFAULT_WIDTH = 480;
  static constexpr int DEFAULT_HEIGHT = 640;
  // The store file that keeps the window's place and size from one run to the next.
  static constexpr const char16_t* WINDOW_FILE = u"\\Window.set";
  // The menu bar's strip at the bottom of the client area (the shell's reservedBottom).
  static constexpr int MENU_BAR_HEIGHT = 26;

  // Needs a QApplication; the calling thread becomes the user-interface thread.
  QtUi();
  ~QtUi() override;
  QtUi(const QtUi&) = delete;
  QtUi& operator=(const QtUi&) = delete;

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
  void SetMenuShortcut(int commandId, const WChar* keys) override;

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

  void SetResources(UiResources resources) override;
  bool GetOpenFileName(const FileDialogRequest& request, WChar* result) override;
  bool GetSaveFileName(const FileDialogRequest& request, WChar* result) override;

  bool RunWithProgress(const WChar* caption, ProgressTask task) override;

  void SetWaitCursor(bool on) override;
  void PlaySoundSync(const uint8_t* wave, size_t size) override;
  int32_t GetIdleTimeout(IdleTimeout which) override;
  void SetIdleTimeout(IdleTimeout which, int32_t seconds) override;

  // ---- for the window and for tests (user-interface thread unless noted) ----
  QWidget* MainWidget() const;
  // The drop-down button `buttonId` of the menu bar; nullptr without one.
  QToolButton* MenuButton(int buttonId) const;
  // The menu items of command `commandId` (one per place it appears).
  std::vector<QAction*> MenuActions(int commandId) const;
  // A copy of the window's picture. Any thread.
  QImage FramebufferCopy();
  // Whether the screen saver is held off now. Any thread.
  bool KeepingAwake();
  // How often a later start asked this one to come to the front.
  int RaiseRequests() const { return raiseRequests_; }
  // The file this start was given (a host path, made absolute by the caller): handed to the
  // running instance, when there is one, by ActivateRunningInstance.
  void SetStartFile(const QString& hostPath) { startFile_ = hostPath; }
  // The files later starts handed to this one, oldest first.
  const std::vector<QString>& OpenRequests() const { return openRequests_; }
  // The widget of dialog control `id` while dialog `dialog` is open; nullptr otherwise.
  QWidget* DialogControl(DialogHandle dialog, int id) const;

  // Called by the main window's event handlers.
  void WindowResized(int width, int height);
  void WindowPainted(QPainter& painter, const QRect& area);
  void WindowCloseRequested();

 private:
  struct PendingRequest {
    std::function<void()> run;     // on the user-interface thread
    std::function<void()> cancel;  // instead of run, once the message loop has ended
  };

  // Queues a request for the user-interface thread; false when the loop has ended.
  bool Post(std::function<void()> run, std::function<void()> cancel = {});
  // Runs `work` on the user-interface thread: at once there, otherwise through the queue,
  // waiting for its answer (`fallback` once the loop has ended).
  template <class R, class Work>
  R CallOnUi(Work work, R fallback);
  // Runs `work` on the user-interface thread: at once there, otherwise queued without
  // waiting.
  void RunOnUi(std::function<void()> work);
  // Runs the queued requests, oldest first.
  void ServePending();
  // The loop has ended: answers what waits, refuses what comes.
  void ClosePending();
  // Posts a wake-up event to the user-interface thread's event loop (any thread).
  void WakeUp();
  // The wake-up arrived, in the event loop: a waiting WM_PAINT, then the queued requests.
  void WokenUp();
  friend class WakeUpTarget;

  void Present();
  void DeliverPaint();
  // The window put where Window.set says it was, when that fits a screen now; true when it
  // was full screen then.
  bool RestoreWindowPlace();
  // The shown window moved and made smaller where its frame would leave the screen.
  void FitOnScreen();
  // Window.set written with the window's place, size and full screen now.
  void SaveWindowPlace();
  void RaiseMainWindow();
  // A later start's file, opened in the window as a file dropped on it opens.
  void OpenHandedFile(const QString& path);
  void DeliverHandedFile(const QString& path, int delayMs);

  int ShowMessageBox(const QString& text, const QString& caption, uint32_t flags);
  int ShowChoiceBox(const QString& text, const QString& caption, const QString& first,
                    const QString& second);
  bool PickFile(const FileDialogRequest& request, WChar* result, bool save);
  // The folder the open and save choosers start in.
  static QString PickerStartFolder(const FileDialogRequest& request);
  void FillMenu(QMenu* menu, const std::vector<MenuItemTemplate>& items);
  void MenuItemTriggered(QAction* action, int commandId);

  // Dialogs (user-interface thread).
  std::shared_ptr<OpenDialog> FindDialog(DialogHandle dialog) const;
  void DialogButton(DialogHandle dialog, int id);
  void DialogCancelled(DialogHandle dialog);
  void DialogPicked(DialogHandle dialog, int id);
  void EndDialogNow(DialogHandle dialog, int result);
  // Runs `work` on control `id` of the dialog on the user-interface thread, without waiting
  // from another thread; nothing when the dialog or control is gone.
  template <class Work>
  void UpdateControl(DialogHandle dialog, int id, Work work);
  // The same for a getter: waits for its answer; `fallback` when the dialog or control is
  // gone.
  template <class R, class Work>
  R QueryControl(DialogHandle dialog, int id, R fallback, Work work);

  const std::thread::id uiThread_;
  // Lives on the user-interface thread: the target of the wake-up events. The events carry
  // nothing; what to do waits in the request queue and in paintPending_, behind our own
  // lock and atomics.
  QObject* wakeUpTarget_;

  // The request queue (any thread).
  std::mutex queueMutex_;  // guards queue_, servePosted_, closed_, posting to wakeUpTarget_
  std::deque<PendingRequest> queue_;
  bool servePosted_ = false;
  bool closed_ = false;
  bool servingFromSleep_ = false;  // user-interface thread only

  // The window (user-interface thread).
  UiResources resources_;
  MapWindow* window_ = nullptr;
  bool destroying_ = false;
  QWidget* menuBar_ = nullptr;
  std::map<int, QToolButton*> menuButtons_;
  std::map<int, std::vector<QAction*>> menuActions_;
  std::map<int, bool> menuChecks_;  // the check mark each command was last given
  bool waitCursor_ = false;
  QString title_ = QStringLiteral("Vellomap");  // the main window's title
  int raiseRequests_ = 0;
  QString startFile_;
  std::vector<QString> openRequests_;
  std::map<DialogHandle, std::shared_ptr<OpenDialog>> dialogs_;
  DialogHandle nextDialog_ = 1;
  std::unique_ptr<SingleInstance> instance_;

  // Any thread.
  Framebuffer framebuffer_;
  std::atomic<int> clientWidth_{DEFAULT_WIDTH};
  std::atomic<int> clientHeight_{DEFAULT_HEIGHT};
  std::atomic<bool> hasMenuBar_{false};
  std::atomic<bool> presentPending_{false};
  std::atomic<bool> paintPending_{false};
  std::atomic<bool> loopRunning_{false};
  std::atomic<bool> quitPosted_{false};
  std::atomic<int> quitCode_{0};
  std::atomic<int32_t> batteryIdleTimeout_;
  std::atomic<int32_t> externalIdleTimeout_;
  ScreenSaverInhibitor inhibitor_;
};

template <class R, class Work>
R QtUi::CallOnUi(Work work, R fallback) {
  if (IsUiThread()) return work();
  auto answer = std::make_shared<std::promise<R>>();
  std::future<R> result = answer->get_future();
  bool queued = Post([answer, work]() mutable { answer->set_value(work()); },
                     [answer, fallback] { answer->set_value(fallback); });
  if (!queued) return fallback;
  return result.get();
}

}  // namespace vm
