/*
 * Writes a buffer to a non-blocking descriptor under one deadline, trying first and polling for
 * room only when nothing was taken.
 */
#include "gps/receiver_port.h"

#include <poll.h>

#include <cerrno>
#include <chrono>

namespace vm {

size_t WriteWithDeadline(int fd, const uint8_t* bytes, size_t count, int timeoutMs,
                         WriteSome writeSome) {
  if (fd < 0) return 0;
  // Fixed once, so that partial writes share the timeout instead of each renewing it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  size_t done = 0;
  while (done < count) {
    ssize_t n = writeSome(fd, bytes + done, count - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    // Looked at only after an attempt, so even a timeout of 0 tries one write.
    if (left <= 0) break;
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
      break;
  }
  return done;
}

}  // namespace vm
