#include "platform/qt/qt_ui.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QIcon>
#include <QtGui/QKeySequence>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/qt/drawing.h"
#include "platform/qt/icons.h"
#include "platform/qt/map_window.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/wave.h"
#include "platform/qt/window_place.h"

namespace vm {

namespace {

// There are no device idle time-outs on this platform: the values live here, starting at
// what a handheld ships with (3 minutes on battery, 5 on external power).
constexpr int32_t DEFAULT_BATTERY_IDLE_SECONDS = 180;
constexpr int32_t DEFAULT_EXTERNAL_IDLE_SECONDS = 300;
// The time-out the shell writes while the moving map runs; while either setting holds it,
// the screen saver is held off.
constexpr int32_t KEEP_AWAKE_IDLE_SECONDS = 172800;

// Message box flags: the button set in the low nibble, the icon in the next.
constexpr uint32_t MB_TYPE_MASK = 0x0F;
constexpr uint32_t MB_ICON_MASK = 0xF0;

const char* const COMMAND_PROPERTY = "vellomapCommand";
const char* const BUTTON_PROPERTY = "vellomapButton";

}  // namespace

class WakeUpTarget final : public QObject {
 public:
  explicit WakeUpTarget(QtUi& ui) : ui_(ui) {}

 protected:
  void customEvent(QEvent*) override { ui_.WokenUp(); }

 private:
  QtUi& ui_;
};

QtUi::QtUi()
    : uiThread_(std::this_thread::get_id()),
      wakeUpTarget_(new WakeUpTarget(*this)),
      framebuffer_(QSize(DEFAULT_WIDTH, DEFAULT_HEIGHT)),
      batteryIdleTimeout_(DEFAULT_BATTERY_IDLE_SECONDS),
      externalIdleTimeout_(DEFAULT_EXTERNAL_IDLE_SECONDS) {}

QtUi::~QtUi() {
  ClosePending();
  inhibitor_.Hold(false);
  if (waitCursor_) QApplication::restoreOverrideCursor();
  delete window_;
  {
    std::lock_guard lock(queueMutex_);
    delete wakeUpTarget_;  // wake-ups still queued for it are dropped with it
    wakeUpTarget_ = nullptr;
  }
}

// ---------------------------------------------------------------------------------------
// Requests from other threads

bool QtUi::Post(std::function<void()> run, std::function<void()> cancel) {
  std::lock_guard lock(queueMutex_);
  if (closed_) return false;
  queue_.push_back({std::move(run), std::move(cancel)});
  if (!servePosted_) {
    servePosted_ = true;
    QCoreApplication::postEvent(wakeUpTarget_, new QEvent(QEvent::User));
  }
  return true;
}

void QtUi::WakeUp() {
  std::lock_guard lock(queueMutex_);
  if (closed_ || !wakeUpTarget_) return;
  QCoreApplication::postEvent(wakeUpTarget_, new QEvent(QEvent::User));
}

void QtUi::WokenUp() {
  DeliverPaint();
  ServePending();
}

void QtUi::RunOnUi(std::function<void()> work) {
  if (IsUiThread())
    work();
  else
    Post(std::move(work));
}

void QtUi::ServePending() {
  {
    std::lock_guard lock(queueMutex_);
    servePosted_ = false;
  }
  // One at a time: a request may open a message box whose own event loop serves the
  // requests behind it.
  for (;;) {
    PendingRequest request;
    {
      std::lock_guard lock(queueMutex_);
      if (queue_.empty()) return;
      request = std::move(queue_.front());
      queue_.pop_front();
    }
    request.run();
  }
}

void QtUi::ClosePending() {
  std::deque<PendingRequest> waiting;
  {
    std::lock_guard lock(queueMutex_);
    closed_ = true;
    waiting.swap(queue_);
  }
  for (PendingRequest& request : waiting)
    if (request.cancel) request.cancel();
}

void QtUi::ServeOtherThreads() {
  if (!IsUiThread()) return;
  bool outer = !servingFromSleep_;
  servingFromSleep_ = true;
  ServePending();
  if (outer) servingFromSleep_ = false;
}

bool QtUi::IsUiThread() { return std::this_thread::get_id() == uiThread_; }

// ---------------------------------------------------------------------------------------
// Start-up, the window and the message loop

bool QtUi::ActivateRunningInstance() {
  if (!IsUiThread()) return false;
  if (!instance_)
    instance_ = std::make_unique<SingleInstance>(
        [this] { RaiseMainWindow(); }, [this](const QString& path) { OpenHandedFile(path); });
  return instance_->PingOrListen(startFile_);
}

void QtUi::OpenHandedFile(const QString& path) {
  openRequests_.push_back(path);
  DeliverHandedFile(path, 0);
}

void QtUi::DeliverHandedFile(const QString& path, int delayMs) {
  // Out of the socket's own signal: the open may show boxes and choosers of its own. While a
  // dialog or box is open the window takes no file, as it takes no drop: the open waits.
  QTimer::singleShot(delayMs, wakeUpTarget_, [this, path] {
    if (!window_ || destroying_) return;
    if (QApplication::activeModalWidget() != nullptr) return DeliverHandedFile(path, 200);
    const QByteArray hostPath = path.toUtf8();
    MainWindowProc(WM_DROPFILES, 0, reinterpret_cast<intptr_t>(hostPath.constData()));
  });
}

void QtUi::RaiseMainWindow() {
  ++raiseRequests_;
  if (!window_) return;
  window_->showNormal();
  window_->raise();
  window_->activateWindow();
}

bool QtUi::CreateMainWindow() {
  if (!IsUiThread() || window_) return false;
  window_ = new MapWindow(*this);
  window_->setWindowTitle(title_);
  const IconImage* programIcon =
      resources_.icons ? resources_.icons(resources_.programIcon) : nullptr;
  window_->setWindowIcon(QIcon(QPixmap::fromImage(QImageOfIcon(programIcon))));
  // On a screen smaller than the default the window takes the screen's size.
  QSize size(DEFAULT_WIDTH, DEFAULT_HEIGHT);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableGeometry().size());
  window_->resize(size);
  destroying_ = false;
  framebuffer_.Resize(QSize(DEFAULT_WIDTH, DEFAULT_HEIGHT));
  clientWidth_.store(DEFAULT_WIDTH);
  clientHeight_.store(DEFAULT_HEIGHT);
  const bool fullScreen = RestoreWindowPlace();
  MainWindowProc(WM_CREATE, 0, 0);
  if (!window_) return false;  // destroyed by its own creation handler
  // Shown at its normal place first, and full screen once the window system has placed it
  // there, so that leaving full screen goes back to it.
  window_->show();
  FitOnScreen();
  if (fullScreen) {
    QPointer<MapWindow> shown(window_);
    const QRect normal = window_->geometry();
    QMetaObject::invokeMethod(
        window_,
        [shown, normal] {
          if (shown) shown->ShowFullScreenFrom(normal);
        },
        Qt::QueuedConnection);
  }
  return true;
}

void QtUi::FitOnScreen() {
  QScreen* screen = window_->screen();
  if (screen == nullptr) return;
  const QRect room = screen->availableGeometry();
  const QRect frame = window_->frameGeometry();
  if (room.contains(frame)) return;
  // The frame the window system adds around the client area, and the client area in what is
  // left of the screen, the menu bar at its bottom in sight.
  const QSize margins = (frame.size() - window_->size()).expandedTo(QSize(0, 0));
  window_->resize(window_->size().boundedTo(room.size() - margins));
  const QSize outer = window_->size() + margins;
  const int x = std::clamp(frame.x(), room.left(),
                           std::max(room.left(), room.right() + 1 - outer.width()));
  const int y = std::clamp(frame.y(), room.top(),
                           std::max(room.top(), room.bottom() + 1 - outer.height()));
  window_->move(x, y);
}

bool QtUi::RestoreWindowPlace() {
  File file;
  if (!file.Open(WINDOW_FILE, OpenMode::ReadExisting)) return false;
  std::vector<uint8_t> bytes(WINDOW_PLACE_BYTES + 1);
  bytes.resize(file.Read(bytes.data(), bytes.size()));
  const std::optional<WindowPlace> place = DecodeWindowPlace(bytes);
  if (!place) return false;
  // Only where a screen still shows it, and never larger than that screen.
  const QRect client(place->x, place->y, place->width, place->height);
  for (QScreen* screen : QGuiApplication::screens()) {
    const QRect room = screen->availableGeometry();
    if (!room.intersects(client)) continue;
    window_->setGeometry(QRect(client.topLeft(), client.size().boundedTo(room.size())));
    return place->fullScreen;
  }
  return false;
}

void QtUi::SaveWindowPlace() {
  if (!window_) return;
  WindowPlace place;
  // The client area's place and size; full screen keeps the ones the window goes back to.
  const QRect normal = window_->NormalPlace();
  place.x = normal.x();
  place.y = normal.y();
  place.width = normal.width();
  place.height = normal.height();
  place.fullScreen = window_->isFullScreen();
  if (place.width < WINDOW_PLACE_MIN_SIZE || place.height < WINDOW_PLACE_MIN_SIZE) return;
  const auto bytes = EncodeWindowPlace(place);
  ReplaceStoreFile(WINDOW_FILE, bytes.data(), bytes.size());
}

void QtUi::SetWindowTitle(const WChar* title) {
  QString text = QStringOf(title);
  RunOnUi([this, text] {
    title_ = text;
    if (window_) window_->setWindowTitle(title_);
  });
}

int QtUi::RunMessageLoop() {
  if (!IsUiThread()) return 0;
  if (!quitPosted_.load()) {
    loopRunning_.store(true);
    QCoreApplication::exec();
    loopRunning_.store(false);
  }
  ClosePending();
  return quitCode_.load();
}

void QtUi::PostQuitMessage(int exitCode) {
  quitCode_.store(exitCode);
  quitPosted_.store(true);
  RunOnUi([this] {
    if (loopRunning_.load()) QCoreApplication::exit(quitCode_.load());
  });
}

void QtUi::DestroyMainWindow() {
  if (!IsUiThread()) {
    Post([this] { DestroyMainWindow(); });
    return;
  }
  if (!window_ || destroying_) return;
  destroying_ = true;
  SaveWindowPlace();
  MainWindowProc(WM_DESTROY, 0, 0);
  // The menu bar goes with the window.
  hasMenuBar_.store(false);
  menuActions_.clear();
  menuButtons_.clear();
  menuChecks_.clear();
  menuBar_ = nullptr;
  MapWindow* window = window_;
  window_ = nullptr;
  window->hide();
  window->deleteLater();
}

void QtUi::WindowCloseRequested() {
  // The shell destroys the window on WM_CLOSE; if it did not, the close box still does,
  // unless the shell kept the window (1: the user cancelled the close).
  if (MainWindowProc(WM_CLOSE, 0, 0) == WM_CLOSE_REFUSED) return;
  DestroyMainWindow();
}

void QtUi::WindowResized(int width, int height) {
  // In window pixels, which are device pixels: the map area above the menu bar scaled by the
  // device pixel ratio, and below it the strip the shell keeps for the menu bar.
  const qreal ratio = window_ ? window_->devicePixelRatioF() : 1.0;
  if (ratio != 1.0) {
    width = static_cast<int>(std::lround(width * ratio));
    const int mapHeight = static_cast<int>(std::lround((height - MENU_BAR_HEIGHT) * ratio));
    height = std::max(0, mapHeight) + MENU_BAR_HEIGHT;
  }
  framebuffer_.Resize(QSize(width, height));
  clientWidth_.store(width);
  clientHeight_.store(height);
  MainWindowProc(WM_SIZE, 0, MakeStylusParam(width, height));
  InvalidateWindow();
}

void QtUi::WindowPainted(QPainter& painter, const QRect& area) { framebuffer_.Show(painter, area); }

QWidget* QtUi::MainWidget() const { return window_; }

// ---------------------------------------------------------------------------------------
// Drawing

Rect QtUi::GetClientRect() { return Rect{0, 0, clientWidth_.load(), clientHeight_.load()}; }

std::unique_ptr<DeviceContext> QtUi::GetDC() {
  return MakeDeviceContext(framebuffer_, [this] { Present(); });
}

QImage QtUi::FramebufferCopy() { return framebuffer_.Copy(); }

void QtUi::Present() {
  if (IsUiThread()) {
    if (window_) window_->update();
    return;
  }
  // One pending presentation is enough, however many contexts were released meanwhile.
  if (presentPending_.exchange(true)) return;
  Post([this] {
    presentPending_.store(false);
    if (!window_) return;
    // Inside a sleep loop no paint event would come: paint at once.
    if (servingFromSleep_)
      window_->repaint();
    else
      window_->update();
  });
}

void QtUi::InvalidateWindow() {
  if (paintPending_.exchange(true)) return;
  WakeUp();
}

void QtUi::DeliverPaint() {
  if (!paintPending_.exchange(false) || !window_ || destroying_) return;
  MainWindowProc(WM_PAINT, 0, 0);
  if (window_) window_->update();
}

// ---------------------------------------------------------------------------------------
// Menus

bool QtUi::CreateMenuBar(int menuBarId) {
  if (!IsUiThread() || !window_ || menuBar_) return false;
  const std::vector<MenuButtonTemplate>* found =
      resources_.menus ? resources_.menus(menuBarId) : nullptr;
  if (found == nullptr || found->empty()) return false;
  const std::vector<MenuButtonTemplate>& buttons = *found;

  auto* bar = new QWidget(window_);
  bar->setObjectName(QStringLiteral("menuBar"));
  bar->setAttribute(Qt::WA_NoMousePropagation);  // taps on the bar never reach the map
  bar->setAutoFillBackground(true);
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (const MenuButtonTemplate& button : buttons) {
    auto* b = new QToolButton(bar);
    b->setText(QString::fromUtf16(button.text ? button.text : u""));
    b->setProperty(BUTTON_PROPERTY, button.buttonId);
    b->setPopupMode(QToolButton::InstantPopup);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setFocusPolicy(Qt::NoFocus);  // the arrow keys stay with the map
    b->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    b->setFixedHeight(MENU_BAR_HEIGHT);
    auto* menu = new QMenu(b);
    FillMenu(menu, button.items);
    b->setMenu(menu);
    layout->addWidget(b);
    menuButtons_[button.buttonId] = b;
  }
  layout->addStretch(1);
  menuBar_ = bar;
  window_->SetMenuBar(bar);
  hasMenuBar_.store(true);
  return true;
}

void QtUi::FillMenu(QMenu* menu, const std::vector<MenuItemTemplate>& items) {
  for (const MenuItemTemplate& item : items) {
    if (item.text == nullptr) {
      menu->addSeparator();
    } else if (!item.children.empty()) {
      FillMenu(menu->addMenu(QString::fromUtf16(item.text)), item.children);
    } else {
      QAction* action = menu->addAction(QString::fromUtf16(item.text));
      action->setProperty(COMMAND_PROPERTY, item.id);
      menuActions_[item.id].push_back(action);
      int id = item.id;
      QObject::connect(action, &QAction::triggered, action,
                       [this, action, id] { MenuItemTriggered(action, id); });
    }
  }
}

void QtUi::MenuItemTriggered(QAction* action, int commandId) {
  // Qt flips a checkable item's mark by itself; the mark is the shell's to set.
  action->setChecked(menuChecks_[commandId]);
  // Delivered from the event loop once the menu has closed, not from inside the menu's own
  // event handling: commands open dialogs of their own.
  QMetaObject::invokeMethod(
      wakeUpTarget_,
      [this, commandId] {
        if (window_ && !destroying_)
          MainWindowProc(WM_COMMAND, static_cast<uintptr_t>(commandId), 0);
      },
      Qt::QueuedConnection);
}

bool QtUi::HasMenuBar() { return hasMenuBar_.load(); }

void QtUi::EnableMenuItem(int commandId, bool enabled) {
  RunOnUi([this, commandId, enabled] {
    auto found = menuActions_.find(commandId);
    if (found == menuActions_.end()) return;
    for (QAction* action : found->second) action->setEnabled(enabled);
  });
}

void QtUi::CheckMenuItem(int commandId, bool checked) {
  RunOnUi([this, commandId, checked] {
    auto found = menuActions_.find(commandId);
    if (found == menuActions_.end()) return;
    menuChecks_[commandId] = checked;
    // Only a marked item is checkable, so that unmarked items show no empty box.
    for (QAction* action : found->second) {
      action->setCheckable(checked);
      action->setChecked(checked);
    }
  });
}

void QtUi::SetMenuShortcut(int commandId, const WChar* keys) {
  const QString text = QStringOf(keys);
  RunOnUi([this, commandId, text] {
    auto found = menuActions_.find(commandId);
    if (found == menuActions_.end()) return;
    for (QAction* action : found->second) {
      action->setShortcut(QKeySequence(text));
      // Shown beside the item only: the key reaches the map window, whose key handling runs
      // the command, and an open menu does not run it a second time.
      action->setShortcutContext(Qt::WidgetShortcut);
    }
  });
}

QToolButton* QtUi::MenuButton(int buttonId) const {
  auto found = menuButtons_.find(buttonId);
  return found == menuButtons_.end() ? nullptr : found->second;
}

std::vector<QAction*> QtUi::MenuActions(int commandId) const {
  auto found = menuActions_.find(commandId);
  return found == menuActions_.end() ? std::vector<QAction*>{} : found->second;
}

// ---------------------------------------------------------------------------------------
// Message boxes and file pickers

int QtUi::MessageBox(const WChar* text, const WChar* caption, uint32_t flags) {
  QString t = QStringOf(text), c = QStringOf(caption);
  // A box nobody can answer any more counts as dismissed: OK for a lone OK button.
  int dismissed = (flags & MB_TYPE_MASK) == MB_OKCANCEL ? IDCANCEL : IDOK;
  return CallOnUi([this, t, c, flags] { return ShowMessageBox(t, c, flags); }, dismissed);
}

int QtUi::ShowMessageBox(const QString& text, const QString& caption, uint32_t flags) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (flags & MB_ICON_MASK) {
    case MB_ICONERROR:
      icon = QMessageBox::Critical;
      break;
    case MB_ICONWARNING:
      icon = QMessageBox::Warning;
      break;
    case MB_ICONINFORMATION:
      icon = QMessageBox::Information;
      break;
    default:
      break;
  }
  bool okCancel = (flags & MB_TYPE_MASK) == MB_OKCANCEL;
  QMessageBox box(icon, caption, text,
                  okCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, window_);
  box.setWindowModality(Qt::ApplicationModal);
  int answer = box.exec();
  // The close box of a lone OK button answers OK; of OK and Cancel, Cancel.
  if (answer == QMessageBox::Ok || !okCancel) return IDOK;
  return IDCANCEL;
}

int QtUi::AskChoice(const WChar* text, const WChar* caption, const ChoiceButtons& buttons) {
  QString t = QStringOf(text), c = QStringOf(caption);
  QString first = QStringOf(buttons.first), second = QStringOf(buttons.second);
  // A question nobody can answer any more is cancelled.
  return CallOnUi([this, t, c, first, second] { return ShowChoiceBox(t, c, first, second); },
                  IDCANCEL);
}

int QtUi::ShowChoiceBox(const QString& text, const QString& caption, const QString& first,
                        const QString& second) {
  QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, window_);
  QPushButton* firstButton = box.addButton(first, QMessageBox::YesRole);
  QPushButton* secondButton = box.addButton(second, QMessageBox::NoRole);
  QPushButton* cancelButton = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
  // Escape and the close box press "Cancel"; Enter presses nothing that was not chosen.
  box.setEscapeButton(cancelButton);
  box.setDefaultButton(cancelButton);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  if (clicked == firstButton) return IDYES;
  if (clicked == secondButton) return IDNO;
  return IDCANCEL;
}

bool QtUi::GetOpenFileName(const FileDialogRequest& request, WChar* result) {
  return CallOnUi([&] { return PickFile(request, result, false); }, false);
}

bool QtUi::GetSaveFileName(const FileDialogRequest& request, WChar* result) {
  return CallOnUi([&] { return PickFile(request, result, true); }, false);
}

void QtUi::SetResources(UiResources resources) { resources_ = std::move(resources); }

// The chooser opens in the folder the request names, or in the root of the file store when
// it names none (or that folder has gone); never in the working directory, which says
// nothing about the user's files.
QString QtUi::PickerStartFolder(const FileDialogRequest& request) {
  if (request.startFolder != nullptr && request.startFolder[0] != 0) {
    QDir folder(QString::fromStdString(HostPath(request.startFolder)));
    if (folder.exists()) return folder.absolutePath();
  }
  return QDir(QString::fromStdString(StoreRoot())).absolutePath();
}

bool QtUi::PickFile(const FileDialogRequest& request, WChar* result, bool save) {
  if (result == nullptr || request.nameCapacity < 1) return false;
  result[0] = 0;
  QString filter =
      QStringLiteral("%1 (%2)").arg(QStringOf(request.filterName), QStringOf(request.pattern));
  QFileDialog dialog(window_, QStringOf(request.title), PickerStartFolder(request), filter);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (save) {
    // A name typed without an extension gets the one of the file type shown ("t1" saved as
    // a track is "t1.trk"), so that the open chooser of that type lists it afterwards. A
    // name that ends in its point ("trip.") is left to the caller to complete.
    QString pattern = QStringOf(request.pattern);
    if (pattern.startsWith(QStringLiteral("*."))) dialog.setDefaultSuffix(pattern.mid(2));
  }
  // The caller replaces a chosen file whole, so the chooser asks nothing: Qt's "already
  // exists" box would open over the chooser and take every Return and click on "Save" meant
  // for it while the name stays typed.
  if (save) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  // Without completion of the name: its pop-up lies over the chooser's buttons while the
  // typed text begins an existing name, and the first click on "Save" or "Open" only closes
  // it. The list above the name shows the folder's files all the same.
  if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
    name->setCompleter(nullptr);
  // Never wider or taller than the screen it opens on, with a frame like the main window's.
  QScreen* screen = window_ ? window_->screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    const QSize frame = window_ ? (window_->frameGeometry().size() - window_->size())
                                : QSize(0, 0);
    const QSize room = screen->availableGeometry().size() - frame.expandedTo(QSize(0, 0));
    dialog.setMaximumSize(room);
    dialog.resize(dialog.sizeHint().boundedTo(room));
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  QString path = dialog.selectedFiles().value(0);
  if (path.isEmpty()) return false;
  // A name that does not fit the caller's buffer is refused, never cut.
  return WideCopy(result, static_cast<size_t>(request.nameCapacity), path.toStdU16String());
}

// ---------------------------------------------------------------------------------------
// Cursor, sound, power

void QtUi::SetWaitCursor(bool on) {
  RunOnUi([this, on] {
    if (on == waitCursor_) return;
    waitCursor_ = on;
    if (on)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  });
}

void QtUi::PlaySoundSync(const uint8_t* wave, size_t size) {
  std::optional<WavePcm> pcm = ParseWave(wave, size);
  if (!pcm || PlayPcm(*pcm, "default")) return;
  // No sound device: the sound takes its time in silence, so that callers keep their pace.
  size_t frameBytes = static_cast<size_t>(pcm->channels) * (pcm->bitsPerSample / 8);
  if (frameBytes > 0 && pcm->sampleRate > 0) {
    std::this_thread::sleep_for(std::chrono::microseconds(
        static_cast<int64_t>(pcm->sampleBytes / frameBytes) * 1000000 / pcm->sampleRate));
  }
}

int32_t QtUi::GetIdleTimeout(IdleTimeout which) {
  return which == IdleTimeout::Battery ? batteryIdleTimeout_.load() : externalIdleTimeout_.load();
}

void QtUi::SetIdleTimeout(IdleTimeout which, int32_t seconds) {
  (which == IdleTimeout::Battery ? batteryIdleTimeout_ : externalIdleTimeout_).store(seconds);
  inhibitor_.Hold(batteryIdleTimeout_.load() == KEEP_AWAKE_IDLE_SECONDS ||
                  externalIdleTimeout_.load() == KEEP_AWAKE_IDLE_SECONDS);
}

bool QtUi::KeepingAwake() { return inhibitor_.Held(); }

}  // namespace vm
