#include "gps/net_port.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/threads.h"

namespace vm {

namespace {

constexpr int WATCH_REQUEST_TIMEOUT_MS = 1000;

// Connects a non-blocking socket to one address within timeoutMs; the socket, or -1 with the
// reason in `failure`.
int ConnectWithin(const addrinfo& a, int timeoutMs, std::string& failure) {
  int fd = ::socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol);
  if (fd < 0) {
    failure = std::strerror(errno);
    return -1;
  }
  // Set before connecting, so that the window offered to the sender is this small: a sender
  // faster than we read is held back after this much, instead of after megabytes.
  int receiveBytes = NetPort::RECEIVE_WINDOW_BYTES;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBytes, sizeof receiveBytes);
  if (::connect(fd, a.ai_addr, a.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) {
      failure = std::strerror(errno);
      ::close(fd);
      return -1;
    }
    pollfd p{fd, POLLOUT, 0};
    int ready;
    do {
      ready = ::poll(&p, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    int error = 0;
    socklen_t length = sizeof error;
    if (ready == 0) {
      failure = "no answer within " + std::to_string(timeoutMs / 1000) + " s";
    } else if (ready < 0) {
      failure = std::strerror(errno);
    } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
      failure = std::strerror(error != 0 ? error : errno);
    }
    if (!failure.empty()) {
      ::close(fd);
      return -1;
    }
  }
  // Sentences are small and should go at once.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

}  // namespace

size_t GpsdLineFilter::Filter(uint8_t* bytes, size_t count) {
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t b = bytes[i];
    if (atLineStart_) dropping_ = b == '{';
    atLineStart_ = b == '\n';
    if (!dropping_) bytes[kept++] = b;
  }
  return kept;
}

bool NetPort::Open(const std::string& host, const std::string& service, Protocol protocol) {
  Close();
  openFailure_.clear();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (int error = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); error != 0) {
    openFailure_ = error == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(error);
    return false;
  }
  int fd = -1;
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    std::string failure;
    fd = ConnectWithin(*a, CONNECT_TIMEOUT_MS, failure);
    if (fd < 0 && openFailure_.empty()) openFailure_ = failure;  // the first address's reason
  }
  ::freeaddrinfo(found);
  if (fd < 0) {
    if (openFailure_.empty()) openFailure_ = "the name has no address";
    return false;
  }
  interruptFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (interruptFd_ < 0) {
    openFailure_ = std::strerror(errno);
    ::close(fd);
    return false;
  }
  fd_ = fd;
  openFailure_.clear();
  protocol_ = protocol;
  gpsdFilter_ = GpsdLineFilter{};
  dropped_.store(false);
  if (protocol == Protocol::GpsdNmeaWatch) {
    const size_t length = std::strlen(GPSD_WATCH_REQUEST);
    // Written directly: Write drops what goes to gpsd.
    size_t done = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(WATCH_REQUEST_TIMEOUT_MS);
    while (done < length && Clock::now() < deadline) {
      ssize_t n = ::send(fd_, GPSD_WATCH_REQUEST + done, length - done, MSG_NOSIGNAL);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        break;
      } else {
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, 10);
      }
    }
    if (done < length) {
      openFailure_ = std::string("gpsd did not take the watch request: ") +
                     (errno != 0 ? std::strerror(errno) : "timed out");
      Close();
      return false;
    }
  }
  return true;
}

void NetPort::Close() {
  if (interruptFd_ >= 0) {
    ::close(interruptFd_);
    interruptFd_ = -1;
  }
  if (fd_ < 0) return;
  ::close(fd_);  // the other end sees the connection end
  fd_ = -1;
}

void NetPort::Interrupt() {
  if (interruptFd_ < 0) return;
  const uint64_t one = 1;
  // Only fails when the counter is full, and then it is readable anyway.
  [[maybe_unused]] ssize_t n = ::write(interruptFd_, &one, sizeof one);
}

int NetPort::WaitForConnection(int timeoutMs) {
  // The interrupt is never read back: once set it stays readable, so no later wait sleeps.
  pollfd p[2] = {{interruptFd_, POLLIN, 0}, {fd_, POLLIN, 0}};
  int ready;
  do {
    ready = ::poll(p, 2, timeoutMs);
  } while (ready < 0 && errno == EINTR && timeoutMs == WAIT_FOREVER);
  if (ready <= 0) return 0;
  if (p[0].revents != 0) return -1;
  return p[1].revents;
}

size_t NetPort::Read(uint8_t* buffer, size_t capacity, int timeoutMs) {
  const int idleMs = timeoutMs == WAIT_FOREVER ? HUNG_UP_WAIT_MS : timeoutMs;
  if (fd_ < 0 || dropped_.load()) {
    Pause(idleMs);
    return 0;
  }
  const int events = WaitForConnection(timeoutMs);
  if (events <= 0) return 0;  // time-out or interrupted
  for (;;) {
    const ssize_t n = ::recv(fd_, buffer, capacity, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    if (n <= 0) {
      // 0: the other end closed, after everything it sent has been read; below: reset or
      // failed. Said once: the caller sees Dropped() now, and later reads only wait.
      dropped_.store(true);
      return 0;
    }
    size_t count = static_cast<size_t>(n);
    if (protocol_ == Protocol::GpsdNmeaWatch) count = gpsdFilter_.Filter(buffer, count);
    return count;
  }
}

bool NetPort::Pause(int timeoutMs) {
  if (interruptFd_ < 0) {
    Sleep(static_cast<uint32_t>(timeoutMs));
    return false;
  }
  pollfd p{interruptFd_, POLLIN, 0};
  return ::poll(&p, 1, timeoutMs) > 0;
}

size_t NetPort::Write(const uint8_t* bytes, size_t count, int timeoutMs) {
  if (fd_ < 0) return 0;
  if (protocol_ == Protocol::GpsdNmeaWatch) return count;
  return WriteWithDeadline(fd_, bytes, count, timeoutMs, [](int fd, const uint8_t* b, size_t n) {
    return ::send(fd, b, n, MSG_NOSIGNAL | MSG_DONTWAIT);
  });
}

}  // namespace vm
