// Being told when anything happens in a few folders (inotify), instead of asking every file in
// them whether it changed: a catalogue of 10,000 definitions is looked at again only when one
// of their folders saw a file made, written, removed or renamed.
#pragma once

#include <string>
#include <vector>

namespace vm {

class FolderWatch {
 public:
  FolderWatch() = default;
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Watches exactly `folders` (host paths) from now on, or nothing when the system refuses
  // one of them (no inotify, too many watches, a folder that is not there): the caller must
  // then ask the files themselves. True when all are watched.
  bool WatchOnly(const std::vector<std::string>& folders);
  // The folders watched, in the order given; empty when nothing is.
  const std::vector<std::string>& Folders() const { return folders_; }
  // True when anything happened in a watched folder since the last call, when the system's
  // queue of events overflowed, or when nothing is watched; the events are taken. A watched
  // folder removed or moved away ends the whole watch (Folders() is then empty).
  bool TakeChanges();

 private:
  void Close();
  int fd_ = -1;
  std::vector<std::string> folders_;
};

}  // namespace vm
