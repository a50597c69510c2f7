/*
 * Plays the screen, the user and the window system in memory. Calls from the program change
 * recorded state here; a driver queues answers and scripts before the call that uses them and
 * reads the records afterwards. Two locks split the state: fbMutex_ guards the framebuffer and the
 * draw records, mutex_ the queues, dialogs, menus and other records. Window messages go straight
 * to MainWindowProc on the calling thread, while posted work, repaint requests and message boxes
 * of other threads wait for the thread that built the object. Dialog procedures and scripts run
 * with mutex_ released, because they call back in.
 */
#include "platform/headless/headless_ui.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace vm {

namespace {

constexpr Colour kWhite = 0xFFFFFF;
// How often ServeUntil looks at its caller's condition, which nobody notifies; requests of
// message boxes wake it sooner through the condition variable.
constexpr auto kLoopPoll = std::chrono::milliseconds(10);

// Null becomes an empty string, so a record can be made of optional texts without checking each
// one.
std::u16string Text(const WChar* text) { return text ? std::u16string(text) : std::u16string(); }

}  // namespace

// ---- the device context ----

class HeadlessUi::Dc final : public DeviceContext {
 public:
  explicit Dc(HeadlessUi& ui) : ui_(ui) {}
  // Drawing reaches the framebuffer at once; the end of the context only counts as one present,
  // however many calls it made.
  ~Dc() override { ui_.presents_.fetch_add(1); }

  // The region stays in force for the later calls of this context and is copied into the record of
  // each of them.
  void SelectClipRegion(const Region& region) override { clip_ = region; }

  void Polyline(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Colour colour,
                int16_t width) override {
    DrawCall c = Call(DrawCall::Kind::Polyline);
    c.x1 = x1, c.y1 = y1, c.x2 = x2, c.y2 = y2, c.colour = colour, c.width = width;
    ui_.Draw(c, [&](Raster& r) { r.Line(x1, y1, x2, y2, colour, width); }, batch_);
  }
  void Ellipse(Rect box, Colour colour, int16_t width) override {
    DrawCall c = Call(DrawCall::Kind::Ellipse);
    c.rect = box, c.colour = colour, c.width = width;
    ui_.Draw(c, [&](Raster& r) { r.Ellipse(box, colour, width); }, batch_);
  }
  void FillRect(Rect rect, Colour colour) override {
    DrawCall c = Call(DrawCall::Kind::FillRect);
    c.rect = rect, c.colour = colour;
    ui_.Draw(c, [&](Raster& r) { r.FillRect(rect, colour); }, batch_);
  }
  void DrawText(const WChar* text, Rect rect, Colour textColour, Colour background,
                TextAlign align) override {
    DrawCall c = Call(DrawCall::Kind::DrawText);
    // The record keeps its own copy of the text, since the caller's pointer need not outlive the
    // call.
    c.text = Text(text), c.rect = rect, c.colour = textColour, c.background = background;
    c.align = align;
    ui_.Draw(c, [&](Raster& r) { r.Text(text, rect, textColour, background, align); }, batch_);
  }
  int32_t TextWidth(const WChar* text) override { return vm::TextWidth(text); }
  void Batch(const std::function<void()>& draw) override {
    // A batch inside a batch just draws: the outer one holds the lock already and will clear the
    // flag.
    if (batch_) return draw();
    // The framebuffer's lock once for the whole batch; each call is recorded as before.
    std::unique_lock lock(ui_.fbMutex_);
    // From here on this context's calls tell Draw not to lock again. The flag belongs to the one
    // context, so another context drawing meanwhile still takes the lock itself.
    batch_ = true;
    // Clears the flag even when draw throws. Declared after the lock, it is destroyed before it,
    // so the flag is false again by the time the framebuffer is released.
    struct End {
      bool& batch;
      ~End() { batch = false; }
    } end{batch_};
    draw();
  }
  void StretchBitmap(const BitmapView& bitmap, Rect source, Rect destination) override {
    DrawCall c = Call(DrawCall::Kind::StretchBitmap);
    c.rect = destination, c.source = source;
    c.bitmapWidth = bitmap.width, c.bitmapHeight = bitmap.height;
    c.bitsPerPixel = bitmap.bitsPerPixel;
    ui_.Draw(c, [&](Raster& r) { r.Stretch(bitmap, source, destination); }, batch_);
  }

 private:
  // Starts a record with the clip region in force now; a later SelectClipRegion does not alter
  // calls already recorded.
  DrawCall Call(DrawCall::Kind kind) const {
    DrawCall c;
    c.kind = kind;
    c.clip = clip_;
    return c;
  }

  HeadlessUi& ui_;
  std::optional<Region> clip_;
  bool batch_ = false;  // inside Batch: the framebuffer's lock is held already
};

// Records the call and paints it under one hold of fbMutex_, so the order of the records is the
// order in which the pixels were laid. With `locked` true the caller must hold that lock already,
// as Batch does.
void HeadlessUi::Draw(const DrawCall& call, const std::function<void(Raster&)>& paint,
                      bool locked) {
  std::unique_lock lock(fbMutex_, std::defer_lock);
  if (!locked) lock.lock();
  drawCalls_.push_back(call);
  // The raster gets a pointer into the call's own region, which lives until the painting is done;
  // null stands for no region selected.
  Raster raster(fb_, call.clip ? &*call.clip : nullptr);
  paint(raster);
}

// ---- construction ----

HeadlessUi::HeadlessUi(int32_t width, int32_t height)
    : uiThread_(std::this_thread::get_id()), fb_(width, height, kWhite) {}

HeadlessUi::~HeadlessUi() {
  // Threads still waiting for a message box get IDCANCEL; wait until they have left.
  std::unique_lock lock(mutex_);
  // From now on AskBox on another thread returns IDCANCEL instead of queueing a box that nobody
  // would answer.
  closing_ = true;
  for (auto& p : pendingBoxes_) {
    p->record.answer = IDCANCEL;
    p->done = true;
  }
  pendingBoxes_.clear();
  boxDone_.notify_all();
  // The woken threads still need mutex_ and boxDone_ to leave AskBox, so the members must not be
  // destroyed before the count of waiters is down to 0.
  boxDone_.wait(lock, [&] { return boxWaiters_ == 0; });
  lock.unlock();
  // Unregisters only itself: another backend may have been set in the meantime.
  if (HasUi() && &ui() == this) SetUi(nullptr);
}

void HeadlessUi::SetResources(UiResources resources) {
  SetTemplateSource(std::move(resources.dialogs), std::move(resources.menus));
}

// Replaces both sources under one lock. DialogBox and CreateMenuBar copy their source before
// calling it, so a change here does not disturb a call under way.
void HeadlessUi::SetTemplateSource(DialogTemplateSource dialogs, MenuTemplateSource menus) {
  std::lock_guard lock(mutex_);
  dialogTemplates_ = std::move(dialogs);
  menuTemplates_ = std::move(menus);
}

// ---- events ----

intptr_t HeadlessUi::Send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Runs the window procedure at once on the calling thread and returns its result; nothing is
  // queued. No lock is held, so the handler may draw, post work or open boxes.
  return MainWindowProc(message, wParam, lParam);
}
intptr_t HeadlessUi::Command(int commandId) {
  // Keeps the low 16 bits as the command and leaves the upper half of wParam zero: 0x12345 would
  // be sent as 0x2345.
  return Send(WM_COMMAND, static_cast<uintptr_t>(commandId & 0xFFFF), 0);
}
intptr_t HeadlessUi::Key(uintptr_t virtualKey) { return Send(WM_KEYDOWN, virtualKey, 0); }
intptr_t HeadlessUi::StylusDown(int x, int y) {
  return Send(WM_LBUTTONDOWN, 0, MakeStylusParam(x, y));
}
intptr_t HeadlessUi::StylusMove(int x, int y) {
  return Send(WM_MOUSEMOVE, 0, MakeStylusParam(x, y));
}
intptr_t HeadlessUi::StylusUp(int x, int y) { return Send(WM_LBUTTONUP, 0, MakeStylusParam(x, y)); }
intptr_t HeadlessUi::Resize(int32_t width, int32_t height) {
  {
    // The lock ends before WM_SIZE is sent, because a handler that asks for the client area or
    // redraws takes fbMutex_ itself.
    std::lock_guard lock(fbMutex_);
    fb_.Resize(width, height, kWhite);
  }
  // The size travels packed like a stylus position, with the width in the place of x and the
  // height in the place of y.
  return Send(WM_SIZE, 0, MakeStylusParam(width, height));
}
intptr_t HeadlessUi::Paint() { return Send(WM_PAINT, 0, 0); }

// May be called from any thread; the work runs on the user-interface thread in a later
// PumpMessages, in the order posted.
void HeadlessUi::Post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(work));
  }
  cv_.notify_all();
}

void HeadlessUi::PumpMessages() {
  // On any other thread this does nothing, so posted work and paints stay on the user-interface
  // thread.
  if (!IsUiThread()) return;
  ServeOtherThreads();
  std::deque<std::function<void()>> work;
  {
    std::lock_guard lock(mutex_);
    // Takes the whole queue and runs it unlocked. Work that posts more work therefore neither
    // blocks nor prolongs this round: the new item waits for the next pump.
    work.swap(posted_);
  }
  for (auto& w : work) w();
  // The flag is cleared before painting, so an invalidation made by the paint handler brings
  // another paint next time. Several requests fall together: three calls of InvalidateWindow
  // between two pumps give one WM_PAINT.
  if (invalidated_.exchange(false)) {
    loopPaints_.fetch_add(1);
    Send(WM_PAINT, 0, 0);
  }
}

int HeadlessUi::RunMessageLoop() {
  for (;;) {
    PumpMessages();
    std::unique_lock lock(mutex_);
    // A quit takes effect once posted work and waiting boxes are served; a repaint still pending
    // does not hold it back. The flag is reset so that the loop can be run again, while quitCode_
    // stays for QuitCode.
    if (quitPosted_ && posted_.empty() && pendingBoxes_.empty()) {
      quitPosted_ = false;
      return quitCode_.value_or(0);
    }
    // Everything the loop serves is handed over under mutex_ with a notification (Post,
    // PostQuitMessage, InvalidateWindow, a message box of another thread): an idle loop
    // sleeps until one of them comes.
    cv_.wait(lock, [&] {
      return quitPosted_ || !posted_.empty() || !pendingBoxes_.empty() || invalidated_.load();
    });
  }
}

void HeadlessUi::PostQuitMessage(int exitCode) {
  {
    std::lock_guard lock(mutex_);
    quitPosted_ = true;
    quitCode_ = exitCode;
  }
  cv_.notify_all();
}

// Work for the user-interface thread: called elsewhere, it posts itself there and returns before
// the window is gone.
void HeadlessUi::DestroyMainWindow() {
  if (!IsUiThread()) {
    Post([this] { DestroyMainWindow(); });
    return;
  }
  {
    std::lock_guard lock(mutex_);
    // A second call sends no second WM_DESTROY; CreateMainWindow clears the flag for a new window.
    if (windowDestroyed_) return;
    windowDestroyed_ = true;
  }
  // Sent after the lock is released, since a handler that calls PostQuitMessage needs mutex_.
  Send(WM_DESTROY, 0, 0);
}

// The user-interface thread is the one that constructed the object.
bool HeadlessUi::IsUiThread() { return std::this_thread::get_id() == uiThread_; }

void HeadlessUi::ServeOtherThreads() {
  if (!IsUiThread()) return;
  std::lock_guard lock(mutex_);
  // Answers the waiting boxes in the order they were asked, each using up the next queued answer.
  // A box is recorded when it is answered, so a box still waiting does not show in MessageBoxes.
  while (!pendingBoxes_.empty()) {
    std::shared_ptr<PendingBox> p = pendingBoxes_.front();
    pendingBoxes_.pop_front();
    p->record.answer = TakeAnswer(p->record.flags);
    boxes_.push_back(p->record);
    p->done = true;
  }
  // Wakes every waiting thread; each looks at its own box's `done` and sleeps on if it is not set.
  boxDone_.notify_all();
}

void HeadlessUi::ServeFor(int milliseconds) {
  // The condition is never met, so this serves boxes until the time is up.
  ServeUntil([] { return false; }, milliseconds);
}

// Waits for a condition while answering other threads' boxes. Unlike PumpMessages it runs no
// posted work and sends no paints. The condition is asked without mutex_ held, so it may use the
// methods here.
bool HeadlessUi::ServeUntil(const std::function<bool()>& done, int timeoutMilliseconds) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  for (;;) {
    ServeOtherThreads();
    if (done()) return true;
    auto now = std::chrono::steady_clock::now();
    // Asks once more at the deadline, so a condition met just after the last look still counts as
    // success.
    if (now >= deadline) return done();
    std::unique_lock lock(mutex_);
    // Sleeps for kLoopPoll or what is left, whichever is shorter: with 25 ms to go the sleeps are
    // about 10, 10 and 5 ms, unless a box comes in.
    cv_.wait_for(lock, std::min<std::chrono::steady_clock::duration>(deadline - now, kLoopPoll),
                 [&] { return !pendingBoxes_.empty(); });
  }
}

int HeadlessUi::PendingMessageBoxes() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(pendingBoxes_.size());
}

// ---- framebuffer ----

Colour HeadlessUi::Pixel(int32_t x, int32_t y) {
  std::lock_guard lock(fbMutex_);
  // A point outside gives 0xFFFFFFFF, which differs from the white 0xFFFFFF of an empty
  // framebuffer.
  return fb_.InRange(x, y) ? fb_.At(x, y) : 0xFFFFFFFF;
}
void HeadlessUi::Fill(Colour colour) {
  std::lock_guard lock(fbMutex_);
  fb_.Fill(colour);
}
int32_t HeadlessUi::Width() {
  std::lock_guard lock(fbMutex_);
  return fb_.width;
}
int32_t HeadlessUi::Height() {
  std::lock_guard lock(fbMutex_);
  return fb_.height;
}
std::vector<DrawCall> HeadlessUi::DrawCalls() {
  std::lock_guard lock(fbMutex_);
  return drawCalls_;
}
void HeadlessUi::ClearDrawCalls() {
  std::lock_guard lock(fbMutex_);
  drawCalls_.clear();
}
int HeadlessUi::Presents() { return presents_.load(); }
int HeadlessUi::Invalidations() { return invalidations_.load(); }
int HeadlessUi::PaintsFromLoop() { return loopPaints_.load(); }

namespace {

// The CRC-32 that PNG chunks use, one bit at a time. Since the value is inverted on entry and on
// exit, an earlier result passed as `crc` continues the sum over further bytes.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // The subtraction turns the lowest bit into a mask: 1 gives all ones and applies the
    // polynomial, 0 gives zero and leaves just the shift.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void PutBigEndian32(std::vector<uint8_t>& out, uint32_t v) {
  // Highest byte first: 0x01020304 is appended as 01 02 03 04.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// The length counts the data alone, whereas the checksum covers the type and the data. The 13
// header bytes make a chunk of 4 + 4 + 13 + 4 = 25 bytes, an empty chunk takes 12. `type` must
// hold at least four characters.
void PngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  PutBigEndian32(out, static_cast<uint32_t>(data.size()));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBigEndian32(out, Crc32(out.data() + start, out.size() - start));
}

}  // namespace

bool HeadlessUi::SavePng(const std::string& path) {
  std::vector<uint8_t> raw;  // filter byte 0, then R, G, B per pixel, row by row
  int32_t w, h;
  {
    // Only the copying of the pixels needs the lock; encoding and the slow file writing happen
    // after it is released.
    std::lock_guard lock(fbMutex_);
    w = fb_.width, h = fb_.height;
    // One filter byte and three colour bytes per pixel in each row: 240 by 320 pixels need 320 *
    // (1 + 720) = 230,720 bytes.
    raw.reserve(static_cast<size_t>(h) * (1 + 3 * static_cast<size_t>(w)));
    for (int32_t y = 0; y < h; ++y) {
      raw.push_back(0);
      for (int32_t x = 0; x < w; ++x) {
        Colour c = fb_.At(x, y);
        raw.insert(raw.end(), {ColourRed(c), ColourGreen(c), ColourBlue(c)});
      }
    }
  }
  // zlib stream of stored (uncompressed) deflate blocks.
  std::vector<uint8_t> z = {0x78, 0x01};
  // The Adler-32 checksum over the uncompressed bytes. For the two bytes 0 and 255, a goes 1, 256
  // and b goes 1, 257, which gives 0x01010100.
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
  size_t pos = 0;
  do {
    // A stored block has a 16-bit length, hence the limit. 230,720 bytes become three blocks of
    // 65,535 and a last one of 34,115. The loop tests at its end, so even empty input yields the
    // final block the stream needs.
    size_t n = std::min<size_t>(raw.size() - pos, 65535);
    bool last = pos + n == raw.size();
    // Bit 0 marks the last block and the two type bits stay 0 for "stored"; the rest of the byte
    // is padding, so the length starts on a byte boundary.
    z.push_back(last ? 1 : 0);
    // The length, low byte first, then its complement as a check: 34,115 is 0x8543 and is written
    // 43 85 BC 7A.
    z.insert(z.end(), {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                       static_cast<uint8_t>(~n), static_cast<uint8_t>(~n >> 8)});
    z.insert(z.end(), raw.begin() + static_cast<ptrdiff_t>(pos),
             raw.begin() + static_cast<ptrdiff_t>(pos + n));
    pos += n;
  } while (pos < raw.size());
  // Unlike the block lengths, the closing checksum goes highest byte first.
  PutBigEndian32(z, (b << 16) | a);

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> header;
  PutBigEndian32(header, static_cast<uint32_t>(w));
  PutBigEndian32(header, static_cast<uint32_t>(h));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
  PngChunk(png, "IHDR", header);
  PngChunk(png, "IDAT", z);
  PngChunk(png, "IEND", {});
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // The file is closed whether or not the write was complete, and a failure that appears only when
  // the buffer is flushed on closing also makes the result false.
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

Rect HeadlessUi::GetClientRect() {
  std::lock_guard lock(fbMutex_);
  return {0, 0, fb_.width, fb_.height};
}

// Each context starts with no clip region and outside a batch; it refers to this object and must
// not outlive it.
std::unique_ptr<DeviceContext> HeadlessUi::GetDC() { return std::make_unique<Dc>(*this); }

void HeadlessUi::InvalidateWindow() {
  invalidations_.fetch_add(1);
  {
    // The flag is atomic, yet it is set under mutex_: otherwise it could change between the loop's
    // test and its falling asleep, and the notification would be lost.
    std::lock_guard lock(mutex_);
    invalidated_.store(true);
  }
  cv_.notify_all();
}

// ---- message boxes ----

int HeadlessUi::TakeAnswer(uint32_t flags) {
  // The caller must hold mutex_. With no answer queued, the box is answered as if its default were
  // accepted.
  int answer = IDOK;
  if (!boxAnswers_.empty()) {
    answer = boxAnswers_.front();
    boxAnswers_.pop_front();
  }
  // Fits the answer to the buttons the box has. A yes-no-cancel box turns IDOK into IDYES, and a
  // box with OK alone gives IDOK whatever was queued, though it has used up that answer.
  switch (flags & 0x0F) {
    case MB_OKCANCEL:
      return answer;
    case MB_YESNOCANCEL:
      return answer == IDNO || answer == IDCANCEL ? answer : IDYES;
    default:
      return IDOK;
  }
}

int HeadlessUi::AskBox(MessageBoxRecord record) {
  // The user-interface thread is answered on the spot: it is the one that serves the queue, so
  // waiting there would be waiting for itself.
  if (IsUiThread()) {
    std::lock_guard lock(mutex_);
    record.fromUiThread = true;
    record.answer = TakeAnswer(record.flags);
    boxes_.push_back(record);
    return record.answer;
  }
  // Shared between the queue and the waiting thread, so the box lives on after ServeOtherThreads
  // has taken it off the queue.
  auto p = std::make_shared<PendingBox>();
  record.fromUiThread = false;
  p->record = std::move(record);
  std::unique_lock lock(mutex_);
  if (closing_) return IDCANCEL;
  pendingBoxes_.push_back(p);
  // Counted from queueing until the thread has woken, which is what the destructor waits on.
  ++boxWaiters_;
  cv_.notify_all();
  boxDone_.wait(lock, [&] { return p->done; });
  --boxWaiters_;
  // Tells a destructor waiting for the count to reach 0; the other waiters find their own box
  // unchanged and sleep on.
  boxDone_.notify_all();
  return p->record.answer;
}

int HeadlessUi::MessageBox(const WChar* text, const WChar* caption, uint32_t flags) {
  MessageBoxRecord record;
  record.text = Text(text);
  record.caption = Text(caption);
  record.flags = flags;
  return AskBox(std::move(record));
}

int HeadlessUi::AskChoice(const WChar* text, const WChar* caption, const ChoiceButtons& buttons) {
  MessageBoxRecord record;
  record.text = Text(text);
  record.caption = Text(caption);
  // With this set of buttons TakeAnswer returns IDYES, IDNO or IDCANCEL and nothing else; the
  // captions are merely recorded.
  record.flags = MB_YESNOCANCEL;
  record.buttons = {Text(buttons.first), Text(buttons.second), u"Cancel"};
  return AskBox(std::move(record));
}

std::vector<MessageBoxRecord> HeadlessUi::MessageBoxes() {
  std::lock_guard lock(mutex_);
  return boxes_;
}
void HeadlessUi::QueueMessageBoxAnswer(int answer) {
  std::lock_guard lock(mutex_);
  boxAnswers_.push_back(answer);
}
void HeadlessUi::ClearMessageBoxes() {
  std::lock_guard lock(mutex_);
  boxes_.clear();
}

// ---- dialogs ----

void HeadlessUi::QueueDialogScript(int templateId, DialogScript script) {
  std::lock_guard lock(mutex_);
  // Scripts wait per template: each opening of that dialog takes the oldest one, and an opening
  // that finds none runs without a script.
  scripts_[templateId].push_back(std::move(script));
}

// A dialog already removed counts as ended too. Takes mutex_ itself, so it must be called without
// it.
bool HeadlessUi::Ended(DialogHandle dialog) {
  std::lock_guard lock(mutex_);
  auto it = dialogs_.find(dialog);
  return it == dialogs_.end() || it->second.ended;
}

// ---- progress boxes ----

// The task's side of a progress box: what it shows lands in the box's record under the
// backend's lock, where the user-interface thread's loop in RunWithProgress finds it.
class HeadlessUi::Progress final : public ProgressReport {
 public:
  // Holds an index and not a reference, because the records move when another box makes the vector
  // grow.
  Progress(HeadlessUi& ui, size_t index) : ui_(ui), index_(index) {}
  void Show(const WChar* text, int percent) override {
    std::lock_guard lock(ui_.mutex_);
    ProgressRecord& r = ui_.progress_[index_];
    r.texts.push_back(Text(text));
    // Stored at the same position as its text; 130 is kept as 100 and -5 as 0.
    r.percents.push_back(std::clamp(percent, 0, 100));
    ui_.cv_.notify_all();
  }
  // Cancelling does not stop the task: the task has to ask here from time to time and return by
  // itself.
  bool Cancelled() override {
    std::lock_guard lock(ui_.mutex_);
    return ui_.progress_[index_].cancelled;
  }

 private:
  HeadlessUi& ui_;
  const size_t index_;
};

// Runs the task on a thread of its own and returns when it has finished. The result is false when
// cancel was pressed, even if the task completed its work all the same.
bool HeadlessUi::RunWithProgress(const WChar* caption, ProgressTask task) {
  size_t index;
  std::function<bool(const std::u16string&)> cancelWhen;
  {
    std::lock_guard lock(mutex_);
    index = progress_.size();
    progress_.emplace_back();
    progress_.back().caption = Text(caption);
    openProgress_ = index;
    // One queued condition belongs to one box, the oldest first; a box that finds none is not
    // cancelled by itself.
    if (!progressCancels_.empty()) {
      cancelWhen = std::move(progressCancels_.front());
      progressCancels_.pop_front();
    }
  }
  Progress report(*this, index);
  bool done = false;  // under mutex_
  std::thread worker([&] {
    if (task) task(report);
    std::lock_guard lock(mutex_);
    done = true;
    cv_.notify_all();
  });
  // The user-interface thread stays free: it serves the other threads' boxes, runs the work
  // posted to it and presses "Cancel" when the test asked for it, until the task has
  // returned.
  size_t looked = 0;
  for (;;) {
    // Called before locking, since it takes mutex_ and runs work that may take it too.
    PumpMessages();
    std::unique_lock lock(mutex_);
    ProgressRecord& r = progress_[index];
    // `looked` keeps its place between rounds, so each text is offered once, including those shown
    // just before the task returned, because `done` is tested after this loop. The condition runs
    // with mutex_ held and must not call methods here that lock it.
    for (; looked < r.texts.size(); ++looked) {
      if (cancelWhen && cancelWhen(r.texts[looked])) {
        r.cancelled = true;
        cancelWhen = nullptr;
      }
    }
    if (done) break;
    // New texts, posted work, boxes and the end of the task wake the loop at once; a repaint
    // request is not among the conditions and may wait up to kLoopPoll. The record is looked up by
    // index again, as the vector may have grown while the lock was released.
    cv_.wait_for(lock, kLoopPoll, [&] {
      return done || !pendingBoxes_.empty() || !posted_.empty() ||
             progress_[index].texts.size() > looked;
    });
  }
  // The thread uses `report`, `done` and `task`, all local to this call, so it must have ended
  // before they go.
  worker.join();
  std::lock_guard lock(mutex_);
  progress_[index].open = false;
  openProgress_.reset();
  return !progress_[index].cancelled;
}

std::vector<HeadlessUi::ProgressRecord> HeadlessUi::ProgressBoxes() {
  std::lock_guard lock(mutex_);
  return progress_;
}

bool HeadlessUi::PressProgressCancel() {
  std::lock_guard lock(mutex_);
  if (!openProgress_) return false;
  progress_[*openProgress_].cancelled = true;
  return true;
}

void HeadlessUi::QueueProgressCancel(std::function<bool(const std::u16string& text)> when) {
  std::lock_guard lock(mutex_);
  progressCancels_.push_back(std::move(when));
}

// Plays the whole life of a dialog before returning: Init, then the queued script, then a cancel
// if it is still open. Returns -1 when there is no template for the id.
int HeadlessUi::DialogBox(int templateId, DialogProc proc) {
  DialogTemplateSource source;
  {
    std::lock_guard lock(mutex_);
    source = dialogTemplates_;
  }
  const DialogTemplate* t = source ? source(templateId) : nullptr;
  if (!t) return -1;

  DialogHandle handle;
  DialogScript script;
  // Shared so that PressButton and PickComboEntry can keep the procedure alive while they call it
  // without the lock.
  auto procedure = std::make_shared<DialogProc>(std::move(proc));
  {
    std::lock_guard lock(mutex_);
    handle = nextDialog_++;
    Dialog& d = dialogs_[handle];
    d.templateId = templateId;
    d.proc = procedure;
    for (const ControlTemplate& c : t->controls) {
      if (c.id == -1) continue;  // labels and group boxes nobody addresses
      Control control;
      control.kind = c.kind;
      control.text = Text(c.text);
      // When two controls carry the same id, the first one is kept.
      d.controls.emplace(c.id, std::move(control));
    }
    dialogsOpened_.push_back(templateId);
    auto s = scripts_.find(templateId);
    if (s != scripts_.end() && !s->second.empty()) {
      script = std::move(s->second.front());
      s->second.pop_front();
    }
  }
  // The procedure and the script run without the lock: they call back into this object and
  // may open nested dialogs.
  if (*procedure) (*procedure)(handle, DialogEvent::Init, 0);
  if (!Ended(handle) && script) script(*this, handle);
  // A dialog the script left open is dismissed with IDCANCEL, as a user would do it; should the
  // procedure ignore that, the result below is IDCANCEL anyway.
  if (!Ended(handle) && *procedure) (*procedure)(handle, DialogEvent::Command, IDCANCEL);

  std::lock_guard lock(mutex_);
  auto it = dialogs_.find(handle);
  int result = it->second.ended ? it->second.result : IDCANCEL;
  dialogs_.erase(it);
  return result;
}

// Only marks the dialog; DialogBox removes it after the handlers have returned, so its controls
// can still be read until then. The first result stands: IDOK followed by IDCANCEL gives IDOK.
void HeadlessUi::EndDialog(DialogHandle dialog, int result) {
  std::lock_guard lock(mutex_);
  auto it = dialogs_.find(dialog);
  if (it == dialogs_.end() || it->second.ended) return;
  it->second.ended = true;
  it->second.result = result;
}

// False when the dialog has ended or the control is disabled. An id without a control is still
// passed on, as the template's unaddressed items are not stored.
bool HeadlessUi::PressButton(DialogHandle dialog, int id) {
  std::shared_ptr<DialogProc> procedure;
  {
    std::lock_guard lock(mutex_);
    auto it = dialogs_.find(dialog);
    if (it == dialogs_.end() || it->second.ended) return false;
    auto c = it->second.controls.find(id);
    if (c != it->second.controls.end() && !c->second.enabled) return false;
    procedure = it->second.proc;
  }
  if (*procedure) (*procedure)(dialog, DialogEvent::Command, id);
  return true;
}

bool HeadlessUi::PickComboEntry(DialogHandle dialog, int id, int index) {
  std::shared_ptr<DialogProc> procedure;
  {
    std::lock_guard lock(mutex_);
    auto it = dialogs_.find(dialog);
    if (it == dialogs_.end() || it->second.ended) return false;
    Control* c = FindControl(dialog, id, ControlKind::ComboBox);
    if (!c || !c->enabled || index < 0 || static_cast<size_t>(index) >= c->items.size())
      return false;
    // Set before the event is sent, so the procedure already reads the new choice.
    // ComboSetSelection, the program's own way to select, sends no event.
    c->selection = index;
    procedure = it->second.proc;
  }
  if (*procedure) (*procedure)(dialog, DialogEvent::Picked, id);
  return true;
}

// Replaces the whole text of an enabled edit control and sends no event to the procedure.
bool HeadlessUi::TypeText(DialogHandle dialog, int id, const std::u16string& text) {
  std::lock_guard lock(mutex_);
  Control* c = FindControl(dialog, id, ControlKind::Edit);
  if (!c || !c->enabled) return false;
  c->text = text;
  return true;
}

std::vector<int> HeadlessUi::DialogsOpened() {
  std::lock_guard lock(mutex_);
  return dialogsOpened_;
}

// Searches from the highest handle down, so of nested dialogs with one template the most recently
// opened is found; 0 when none is open.
DialogHandle HeadlessUi::OpenDialog(int templateId) {
  std::lock_guard lock(mutex_);
  for (auto it = dialogs_.rbegin(); it != dialogs_.rend(); ++it)
    if (it->second.templateId == templateId && !it->second.ended) return it->first;
  return 0;
}

bool HeadlessUi::DialogOpen(DialogHandle dialog) {
  std::lock_guard lock(mutex_);
  // Stays true after EndDialog until DialogBox removes the entry, unlike the test in Ended.
  return dialogs_.count(dialog) != 0;
}

// The caller must hold mutex_ and use the pointer only while holding it, since the dialog may be
// erased afterwards.
HeadlessUi::Control* HeadlessUi::FindControl(DialogHandle dialog, int id) {
  auto it = dialogs_.find(dialog);
  if (it == dialogs_.end()) return nullptr;
  auto c = it->second.controls.find(id);
  return c == it->second.controls.end() ? nullptr : &c->second;
}

HeadlessUi::Control* HeadlessUi::FindControl(DialogHandle dialog, int id, ControlKind kind) {
  Control* c = FindControl(dialog, id);
  return c && c->kind == kind ? c : nullptr;
}

std::u16string HeadlessUi::ItemText(DialogHandle dialog, int id) {
  std::lock_guard lock(mutex_);
  Control* c = FindControl(dialog, id);
  if (!c) return {};
  // A combo box shows its selected entry; without a selection it falls back to its own text.
  if (c->kind == ControlKind::ComboBox && c->selection >= 0)
    return c->items[static_cast<size_t>(c->selection)];
  return c->text;
}

std::optional<bool> HeadlessUi::ItemEnabled(DialogHandle dialog, int id) {
  std::lock_guard lock(mutex_);
  Control* c = FindControl(dialog, id);
  // An absent control gives no value, which keeps it apart from a disabled one.
  if (!c) return std::nullopt;
  return c->enabled;
}

std::vector<std::u16string> HeadlessUi::ComboItems(DialogHandle dialog, int id) {
  std::lock_guard lock(mutex_);
  Control* c = FindControl(dialog, id, ControlKind::ComboBox);
  return c ? c->items : std::vector<std::u16string>{};
}

std::vector<std::u16string> HeadlessUi::ListItems(DialogHandle dialog, int id) {
  std::lock_guard lock(mutex_);
  Control* c = FindControl(dialog, id, ControlKind::ListBox);
  return c ? c->items : std::vector<std::u16string>{};
}

void HeadlessUi::SetItemText(DialogHandle dialog, int id, const WChar* text) {
  std::lock_guard lock(mutex_);
  if (Control* c = FindControl(dialog, id)) c->text = Text(text);
}

int HeadlessUi::GetItemText(DialogHandle dialog, int id, WChar* buffer, int capacity) {
  // With no room even for the terminator the buffer is left untouched.
  if (!buffer || capacity <= 0) return 0;
  std::u16string text = ItemText(dialog, id);
  // One unit is set aside for the terminator: a capacity of 5 allows 4 units of text.
  size_t n = WholeCharacterUnits(text, static_cast<size_t>(capacity - 1));
  std::copy_n(text.begin(), n, buffer);
  buffer[n] = 0;
  return static_cast<int>(n);
}

// Combo and list boxes keep items and a selection alike; each operation acts only on its own
// kind of control.
void HeadlessUi::ItemsReset(DialogHandle dialog, int id, ControlKind kind) {
  std::lock_guard lock(mutex_);
  if (Control* c = FindControl(dialog, id, kind)) {
    c->items.clear();
    c->selection = -1;
  }
}

void HeadlessUi::ItemsAdd(DialogHandle dialog, int id, ControlKind kind, const WChar* text) {
  std::lock_guard lock(mutex_);
  if (Control* c = FindControl(dialog, id, kind)) c->items.push_back(Text(text));
}

// An index outside the items clears the selection: with three entries, 0 to 2 select and 3 or -1
// give none.
void HeadlessUi::ItemsSelect(DialogHandle dialog, int id, ControlKind kind, int index) {
  std::lock_guard lock(mutex_);
  if (Control* c = FindControl(dialog, id, kind))
    c->selection = index >= 0 && static_cast<size_t>(index) < c->items.size() ? index : -1;
}

int HeadlessUi::ItemsSelection(DialogHandle dialog, int id, ControlKind kind) {
  std::lock_guard lock(mutex_);
  Control* c = FindControl(dialog, id, kind);
  return c ? c->selection : -1;
}

void HeadlessUi::ComboReset(DialogHandle dialog, int id) {
  ItemsReset(dialog, id, ControlKind::ComboBox);
}
void HeadlessUi::ComboAdd(DialogHandle dialog, int id, const WChar* text) {
  ItemsAdd(dialog, id, ControlKind::ComboBox, text);
}
void HeadlessUi::ComboSetSelection(DialogHandle dialog, int id, int index) {
  ItemsSelect(dialog, id, ControlKind::ComboBox, index);
}
int HeadlessUi::ComboGetSelection(DialogHandle dialog, int id) {
  return ItemsSelection(dialog, id, ControlKind::ComboBox);
}
void HeadlessUi::ListReset(DialogHandle dialog, int id) {
  ItemsReset(dialog, id, ControlKind::ListBox);
}
void HeadlessUi::ListAdd(DialogHandle dialog, int id, const WChar* text) {
  ItemsAdd(dialog, id, ControlKind::ListBox, text);
}
// Swaps in all items under one lock, so no other thread sees a half-filled list; the old selection
// would point at other items and is dropped.
void HeadlessUi::ListSetItems(DialogHandle dialog, int id, std::vector<std::u16string> items) {
  std::lock_guard lock(mutex_);
  if (Control* c = FindControl(dialog, id, ControlKind::ListBox)) {
    c->items = std::move(items);
    c->selection = -1;
  }
}
void HeadlessUi::ListSetSelection(DialogHandle dialog, int id, int index) {
  ItemsSelect(dialog, id, ControlKind::ListBox, index);
}
int HeadlessUi::ListGetSelection(DialogHandle dialog, int id) {
  return ItemsSelection(dialog, id, ControlKind::ListBox);
}

void HeadlessUi::ListRemove(DialogHandle dialog, int id, int index) {
  std::lock_guard lock(mutex_);
  Control* c = FindControl(dialog, id, ControlKind::ListBox);
  if (!c || index < 0 || static_cast<size_t>(index) >= c->items.size()) return;
  c->items.erase(c->items.begin() + index);
  // Keeps the selection on the same item. With entry 3 selected, removing 1 moves it to 2,
  // removing 3 clears it and removing 5 leaves it.
  if (c->selection == index)
    c->selection = -1;
  else if (c->selection > index)
    --c->selection;
}

int HeadlessUi::ListCount(DialogHandle dialog, int id) {
  std::lock_guard lock(mutex_);
  Control* c = FindControl(dialog, id, ControlKind::ListBox);
  return c ? static_cast<int>(c->items.size()) : 0;
}

void HeadlessUi::SetCheck(DialogHandle dialog, int id, bool checked) {
  std::lock_guard lock(mutex_);
  if (Control* c = FindControl(dialog, id, ControlKind::CheckBox)) c->checked = checked;
}

bool HeadlessUi::GetCheck(DialogHandle dialog, int id) {
  std::lock_guard lock(mutex_);
  Control* c = FindControl(dialog, id, ControlKind::CheckBox);
  return c && c->checked;
}

void HeadlessUi::EnableItem(DialogHandle dialog, int id, bool enabled) {
  std::lock_guard lock(mutex_);
  if (Control* c = FindControl(dialog, id)) c->enabled = enabled;
}

// ---- file pickers ----

void HeadlessUi::QueueOpenFileName(std::optional<std::u16string> answer) {
  std::lock_guard lock(mutex_);
  // An answer without a value stands for a cancelled picker.
  openAnswers_.push_back(std::move(answer));
}
void HeadlessUi::QueueSaveFileName(std::optional<std::u16string> answer) {
  std::lock_guard lock(mutex_);
  saveAnswers_.push_back(std::move(answer));
}
std::vector<FileDialogRecord> HeadlessUi::FileDialogsAsked() {
  std::lock_guard lock(mutex_);
  return fileDialogs_;
}

bool HeadlessUi::FileDialog(bool save, const FileDialogRequest& request, WChar* result) {
  std::lock_guard lock(mutex_);
  // Recorded before anything can fail, so refused and cancelled requests show up as well.
  fileDialogs_.push_back(
      {save, Text(request.title), Text(request.filterName), Text(request.pattern),
       request.nameCapacity, Text(request.startFolder)});
  auto& answers = save ? saveAnswers_ : openAnswers_;
  std::optional<std::u16string> answer;
  if (!answers.empty()) {
    // The answer is used up even when the checks below refuse it.
    answer = std::move(answers.front());
    answers.pop_front();
  }
  // The capacity includes the terminator: 260 admits a name of up to 259 units. An empty queue
  // counts as a cancel.
  if (!answer || !result || request.nameCapacity <= 0) return false;
  // A name that does not fit the caller's buffer is refused, never cut.
  if (answer->size() > static_cast<size_t>(request.nameCapacity - 1)) return false;
  std::copy(answer->begin(), answer->end(), result);
  result[answer->size()] = 0;
  return true;
}

bool HeadlessUi::GetOpenFileName(const FileDialogRequest& request, WChar* result) {
  return FileDialog(false, request, result);
}
bool HeadlessUi::GetSaveFileName(const FileDialogRequest& request, WChar* result) {
  return FileDialog(true, request, result);
}

// ---- menus ----

void HeadlessUi::SetMenuBarFails(bool fails) {
  std::lock_guard lock(mutex_);
  menuBarFails_ = fails;
}

// Flattens the tree of menus into one table by command id, with submenus at any depth. Items with
// id 0 get no state of their own, but their children are still visited. The caller must hold
// mutex_.
void HeadlessUi::AddMenuItems(const std::vector<MenuItemTemplate>& items) {
  for (const MenuItemTemplate& item : items) {
    if (item.id != 0) menuItems_[item.id] = MenuItemState{};
    AddMenuItems(item.children);
  }
}

bool HeadlessUi::CreateMenuBar(int menuBarId) {
  MenuTemplateSource source;
  {
    std::lock_guard lock(mutex_);
    if (menuBarFails_) return false;
    source = menuTemplates_;
  }
  const std::vector<MenuButtonTemplate>* buttons = source ? source(menuBarId) : nullptr;
  if (!buttons || buttons->empty()) return false;
  std::lock_guard lock(mutex_);
  // Creating the bar again starts every item afresh, without the enabled and checked states of the
  // old one.
  menuItems_.clear();
  for (const MenuButtonTemplate& b : *buttons) AddMenuItems(b.items);
  hasMenuBar_ = true;
  return true;
}

bool HeadlessUi::HasMenuBar() {
  std::lock_guard lock(mutex_);
  return hasMenuBar_;
}

void HeadlessUi::EnableMenuItem(int commandId, bool enabled) {
  std::lock_guard lock(mutex_);
  auto it = menuItems_.find(commandId);
  if (!hasMenuBar_ || it == menuItems_.end()) return;
  it->second.enabled = enabled;
  // Counts each accepted call, even one that sets the state the item already had; calls for an
  // unknown id or without a menu bar are not counted.
  ++menuUpdates_;
}

void HeadlessUi::CheckMenuItem(int commandId, bool checked) {
  std::lock_guard lock(mutex_);
  auto it = menuItems_.find(commandId);
  if (!hasMenuBar_ || it == menuItems_.end()) return;
  it->second.checked = checked;
  ++menuUpdates_;
}

std::optional<bool> HeadlessUi::MenuEnabled(int commandId) {
  std::lock_guard lock(mutex_);
  auto it = menuItems_.find(commandId);
  if (!hasMenuBar_ || it == menuItems_.end()) return std::nullopt;
  return it->second.enabled;
}

std::optional<bool> HeadlessUi::MenuChecked(int commandId) {
  std::lock_guard lock(mutex_);
  auto it = menuItems_.find(commandId);
  if (!hasMenuBar_ || it == menuItems_.end()) return std::nullopt;
  return it->second.checked;
}

int HeadlessUi::MenuUpdates() {
  std::lock_guard lock(mutex_);
  return menuUpdates_;
}

// ---- cursor, sound, power ----

void HeadlessUi::SetWaitCursor(bool on) {
  std::lock_guard lock(mutex_);
  waitCursor_ = on;
  // Every call is logged, also when the cursor does not change, so the log shows whether on and
  // off come in pairs.
  waitCursorLog_.push_back(on);
}
bool HeadlessUi::WaitCursorOn() {
  std::lock_guard lock(mutex_);
  return waitCursor_;
}
std::vector<bool> HeadlessUi::WaitCursorLog() {
  std::lock_guard lock(mutex_);
  return waitCursorLog_;
}

void HeadlessUi::PlaySoundSync(const uint8_t* wave, size_t size) {
  std::vector<uint8_t> copy;
  // The bytes are copied because the caller may free them on return. A null wave is recorded as an
  // empty sound, so the request still counts.
  if (wave) copy.assign(wave, wave + size);
  std::lock_guard lock(mutex_);
  sounds_.push_back(std::move(copy));
}
std::vector<std::vector<uint8_t>> HeadlessUi::SoundsPlayed() {
  std::lock_guard lock(mutex_);
  return sounds_;
}

// Sets the starting values of the pretended device and leaves the log alone; changes made through
// SetIdleTimeout are logged.
void HeadlessUi::SetDeviceIdleTimeouts(int32_t batterySeconds, int32_t externalSeconds) {
  std::lock_guard lock(mutex_);
  batteryTimeout_ = batterySeconds;
  externalTimeout_ = externalSeconds;
}
int32_t HeadlessUi::GetIdleTimeout(IdleTimeout which) {
  std::lock_guard lock(mutex_);
  return which == IdleTimeout::Battery ? batteryTimeout_ : externalTimeout_;
}
void HeadlessUi::SetIdleTimeout(IdleTimeout which, int32_t seconds) {
  std::lock_guard lock(mutex_);
  (which == IdleTimeout::Battery ? batteryTimeout_ : externalTimeout_) = seconds;
  idleLog_.push_back({which, seconds});
}
std::vector<IdleTimeoutSet> HeadlessUi::IdleTimeoutLog() {
  std::lock_guard lock(mutex_);
  return idleLog_;
}

// ---- start-up and shutdown ----

bool HeadlessUi::ActivateRunningInstance() {
  std::lock_guard lock(mutex_);
  ++activateCalls_;
  return anotherInstance_;
}
void HeadlessUi::SetWindowTitle(const WChar* title) {
  std::lock_guard lock(mutex_);
  windowTitle_ = title;
}
std::u16string HeadlessUi::WindowTitle() {
  std::lock_guard lock(mutex_);
  return windowTitle_;
}
int HeadlessUi::ActivateCalls() {
  std::lock_guard lock(mutex_);
  return activateCalls_;
}
void HeadlessUi::SetAnotherInstanceRunning(bool running) {
  std::lock_guard lock(mutex_);
  anotherInstance_ = running;
}
void HeadlessUi::SetCreateMainWindowFails(bool fails) {
  std::lock_guard lock(mutex_);
  createFails_ = fails;
}

bool HeadlessUi::CreateMainWindow() {
  {
    std::lock_guard lock(mutex_);
    if (createFails_) return false;
    // Set before WM_CREATE is sent, so the handler finds the window already marked as created; a
    // refusal takes this back below.
    windowCreated_ = true;
    windowDestroyed_ = false;
  }
  // As on the device, a creation handler that returns -1 makes the creation fail.
  if (Send(WM_CREATE, 0, 0) == -1) {
    std::lock_guard lock(mutex_);
    windowCreated_ = false;
    return false;
  }
  return true;
}

std::optional<int> HeadlessUi::QuitCode() {
  std::lock_guard lock(mutex_);
  // Keeps the last exit code even after the message loop has returned; no value means that no quit
  // was ever posted.
  return quitCode_;
}
bool HeadlessUi::WindowCreated() {
  std::lock_guard lock(mutex_);
  return windowCreated_;
}
bool HeadlessUi::WindowDestroyed() {
  std::lock_guard lock(mutex_);
  return windowDestroyed_;
}

}  // namespace vm
