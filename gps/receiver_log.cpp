#include "gps/receiver_log.h"

#include <chrono>
#include <mutex>
#include <string>

#include "core/file_pickers.h"
#include "core/menus.h"
#include "core/state.h"
#include "core/text_helpers.h"
#include "platform/files.h"
#include "platform/threads.h"
#include "platform/ui.h"

namespace vm {

namespace {

using Clock = std::chrono::steady_clock;

// The open log. `mutex` keeps the reader's appends from meeting a start or a stop of the
// user-interface thread; g.recordingReceiver only spares the reader the lock when no
// recording runs, and the file's being open under the lock is what counts.
struct ReceiverLog {
  std::mutex mutex;
  File file;
  Clock::time_point start;
  std::string record;  // the record being written, kept to spare an allocation a piece
  // Shows a failed write's box (the reader must not wait for it). Started by the reader;
  // joined by the next one and by WaitForReceiverLogReport.
  std::mutex reporterMutex;
  OwnedThread reporter;
};

// Never destroyed: the reader thread may still append while the program's statics go.
ReceiverLog& TheLog() {
  static ReceiverLog* log = new ReceiverLog;
  return *log;
}

// Under the log's lock.
void CloseLog(ReceiverLog& log) {
  g.recordingReceiver.store(0);
  log.file.Close();
}

void ShowWriteFailure() {
  if (HasUi())
    ui().MessageBox(RECEIVER_LOG_WRITE_FAILED, RECEIVER_LOG_WRITE_FAILED_CAPTION,
                    MB_OK | MB_ICONERROR);
  UpdateGpsMenu();  // the check mark goes
}

void StartWriteFailureReport() {
  ReceiverLog& log = TheLog();
  OwnedThread previous;
  {
    std::lock_guard<std::mutex> lock(log.reporterMutex);
    previous = std::move(log.reporter);
    log.reporter = OwnedThread(ShowWriteFailure);
  }
  // An earlier recording's box, long answered in practice; joined outside the lock.
  previous.Join();
}

// A name that ends in a point gets the log's extension, however short the name (the track
// pickers' completion leaves a name no longer than its extension alone); then the pickers'
// usual clean-up (a doubled leading backslash, a final point).
void CompleteLogName(WChar* name) {
  const int32_t n = TextLength(name);
  const int32_t e = TextLength(RECEIVER_LOG_EXTENSION);
  if (n > 0 && name[n - 1] == u'.' && static_cast<size_t>(n + e) < PATH_UNITS) {
    for (int32_t i = 0; i < e; ++i) name[n + i] = RECEIVER_LOG_EXTENSION[i];
    name[n + e] = 0;
  }
  PrepareDataFileName(name, RECEIVER_LOG_EXTENSION);
}

}  // namespace

bool StartReceiverRecording(const WChar* path) {
  ReceiverLog& log = TheLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  CloseLog(log);
  File file;
  if (!file.Open(path, OpenMode::CreateAlways)) return false;
  const size_t headerBytes = sizeof RECEIVER_LOG_HEADER - 1;
  if (file.Write(RECEIVER_LOG_HEADER, headerBytes) != headerBytes) return false;
  log.file = std::move(file);
  log.start = Clock::now();
  g.recordingReceiver.store(1);
  return true;
}

void StopReceiverRecording() {
  ReceiverLog& log = TheLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  CloseLog(log);
}

bool RecordingReceiver() {
  ReceiverLog& log = TheLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  return log.file.IsOpen();
}

void RecordReceivedBytes(const uint8_t* bytes, size_t count) {
  if (g.recordingReceiver.load(std::memory_order_relaxed) == 0 || count == 0) return;
  ReceiverLog& log = TheLog();
  {
    std::lock_guard<std::mutex> lock(log.mutex);
    if (!log.file.IsOpen()) return;  // stopped since the flag was read
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - log.start).count();
    std::string& record = log.record;
    record = std::to_string(ms);
    record += ' ';
    record += std::to_string(count);
    record += '\n';
    record.append(reinterpret_cast<const char*>(bytes), count);
    record += '\n';
    if (log.file.Write(record.data(), record.size()) == record.size()) return;
    // A full disk or a file grown past its limit: what is in the file stays readable (a
    // reader stops at the record cut short), and nothing more is tried.
    CloseLog(log);
  }
  StartWriteFailureReport();
}

void WaitForReceiverLogReport() {
  ReceiverLog& log = TheLog();
  OwnedThread reporter;
  {
    std::lock_guard<std::mutex> lock(log.reporterMutex);
    reporter = std::move(log.reporter);
  }
  reporter.Join();
}

void RecordReceiverCommand() {
  if (RecordingReceiver()) {
    StopReceiverRecording();
    UpdateGpsMenu();
    return;
  }
  PickFileToSave(RECEIVER_LOG_FILTER);
  if (g.saveFilePath[0] == 0) return;  // cancelled
  CompleteLogName(g.saveFilePath);
  if (!StartReceiverRecording(g.saveFilePath)) {
    if (HasUi()) {
      std::u16string text = std::u16string(RECEIVER_LOG_CREATE_FAILED) + u"\n" + g.saveFilePath;
      ui().MessageBox(text.c_str(), RECEIVER_LOG_CAPTION, MB_OK | MB_ICONERROR);
    }
    return;
  }
  UpdateGpsMenu();
}

}  // namespace vm
