// Faults injected into a save, the way SQLite's crash and I/O-error tests do it: a child
// process whose files may not grow past a limit (so that a write stops part-way), and a child
// killed with SIGKILL in the middle of a loop of saves.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

namespace vm::test {

// Runs `body` in a child process in which no file may grow beyond `limitBytes`. SIGXFSZ is
// ignored there, so that a write past the limit fails (EFBIG) instead of ending the process.
// Returns what `body` returned (0-255), or -1 when the child did not end normally.
inline int RunWithFileSizeLimit(rlim_t limitBytes, const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{limitBytes, limitBytes};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(255);
    ::_exit(body() & 0xFF);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Runs `save` (given the round number 0, 1, 2, ...) over and over in a child process and
// kills the child with SIGKILL `delay` after its first save has finished, so that the kill
// lands in the middle of the loop. True when the child was killed in that loop (not ended
// before by anything else).
inline bool KillDuringSaves(const std::function<void(int round)>& save,
                            std::chrono::microseconds delay) {
  int ready[2];
  if (::pipe(ready) != 0) return false;
  pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    ::close(ready[0]);
    save(0);
    char one = 1;
    if (::write(ready[1], &one, 1) != 1) ::_exit(2);
    for (int round = 1;; ++round) save(round);
  }
  ::close(ready[1]);
  pollfd waitReady{ready[0], POLLIN, 0};
  char one = 0;
  bool started = ::poll(&waitReady, 1, 20000) == 1 && ::read(ready[0], &one, 1) == 1;
  ::close(ready[0]);
  if (started) std::this_thread::sleep_for(delay);
  ::kill(pid, SIGKILL);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return started && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The names in a folder.
inline std::set<std::string> FolderNames(const std::string& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    names.insert(entry.path().filename().string());
  return names;
}

}  // namespace vm::test
