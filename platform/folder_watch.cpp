#include "platform/folder_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace vm {

namespace {

// Whatever makes a file in the folder read differently: written, made, removed, renamed in or
// out, its stamp or permissions changed; and the folder itself gone or moved.
constexpr uint32_t CHANGES = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE |
                             IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

FolderWatch::~FolderWatch() { Close(); }

void FolderWatch::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  folders_.clear();
}

bool FolderWatch::WatchOnly(const std::vector<std::string>& folders) {
  Close();
  if (folders.empty()) return false;
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return false;
  for (const std::string& folder : folders) {
    if (::inotify_add_watch(fd_, folder.empty() ? "/" : folder.c_str(), CHANGES | IN_ONLYDIR) < 0) {
      Close();
      return false;
    }
  }
  folders_ = folders;
  return true;
}

bool FolderWatch::TakeChanges() {
  if (fd_ < 0) return true;
  bool changed = false;
  bool dropped = false;
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // EAGAIN: nothing more waiting
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // An overflow: anything may have changed. A watch the system dropped (its folder gone):
      // from now on nothing is watched, and the caller watches afresh.
      if ((event->mask & IN_Q_OVERFLOW) != 0) changed = true;
      if ((event->mask & IN_IGNORED) != 0) dropped = true;
      if ((event->mask & CHANGES) != 0) changed = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  if (dropped) {
    Close();
    return true;
  }
  return changed;
}

}  // namespace vm
