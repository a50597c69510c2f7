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

constexpr size_t RECEIVE_CHUNK_BYTES = 4096;
constexpr int WATCH_REQUEST_TIMEOUT_MS = 1000;
constexpr int64_t NANOSECONDS_PER_BYTE =
    1'000'000'000LL * 10 / NetPort::LINE_BITS_PER_SECOND;  // ten bits a byte, as on the line

// Connects a non-blocking socket to one address within timeoutMs; the socket, or -1 with the
// reason in `failure`.
int ConnectWithin(const addrinfo& a, int timeoutMs, std::string& failure) {
  int fd = ::socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol);
  if (fd < 0) {
    failure = std::strerror(errno);
    return -1;
  }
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
  backlog_.clear();
  peerClosed_ = false;
  paced_ = 0;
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
  const nfds_t count = peerClosed_ ? 1 : 2;  // a closed connection is readable for ever
  int ready;
  do {
    ready = ::poll(p, count, timeoutMs);
  } while (ready < 0 && errno == EINTR && timeoutMs == WAIT_FOREVER);
  if (ready <= 0) return 0;
  if (p[0].revents != 0) return -1;
  return count == 2 ? p[1].revents : 0;
}

void NetPort::Hold(const uint8_t* bytes, size_t count) {
  if (backlog_.empty()) {
    // The line starts carrying now, or when it has finished with what it carried last.
    const auto now = Clock::now();
    const auto lineFree = paceStart_ + std::chrono::nanoseconds(paced_ * NANOSECONDS_PER_BYTE);
    paceStart_ = std::max(now, lineFree);
    paced_ = 0;
  }
  backlog_.insert(backlog_.end(), bytes, bytes + count);
  if (backlog_.size() <= BACKLOG_MAX_BYTES) return;
  // Behind by more than the line holds: the oldest whole lines go.
  size_t excess = backlog_.size() - BACKLOG_MAX_BYTES;
  auto cut = std::find(backlog_.begin() + static_cast<std::ptrdiff_t>(excess), backlog_.end(),
                       static_cast<uint8_t>('\n'));
  if (cut != backlog_.end()) ++cut;
  backlog_.erase(backlog_.begin(), cut);
}

void NetPort::Receive() {
  uint8_t chunk[RECEIVE_CHUNK_BYTES];
  while (!peerClosed_) {
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {  // 0: the other end closed; below: reset or failed
      peerClosed_ = true;
      return;
    }
    size_t count = static_cast<size_t>(n);
    if (protocol_ == Protocol::GpsdNmeaWatch) count = gpsdFilter_.Filter(chunk, count);
    if (count > 0) Hold(chunk, count);
  }
}

size_t NetPort::DueBytes(Clock::time_point now) const {
  if (now < paceStart_) return 0;
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - paceStart_);
  // The first byte is there at the start; one more every byte's time after.
  const size_t carried = static_cast<size_t>(elapsed.count() / NANOSECONDS_PER_BYTE) + 1;
  return carried > paced_ ? carried - paced_ : 0;
}

NetPort::Clock::time_point NetPort::NextByteDue() const {
  return paceStart_ + std::chrono::nanoseconds(paced_ * NANOSECONDS_PER_BYTE);
}

size_t NetPort::Read(uint8_t* buffer, size_t capacity, int timeoutMs) {
  const int idleMs = timeoutMs == WAIT_FOREVER ? HUNG_UP_WAIT_MS : timeoutMs;
  if (fd_ < 0 || dropped_.load()) {
    Pause(idleMs);
    return 0;
  }
  if (backlog_.empty()) {
    if (!peerClosed_) {
      const int events = WaitForConnection(timeoutMs);
      if (events <= 0) return 0;  // time-out or interrupted
      Receive();
    }
    if (backlog_.empty()) {
      // Said once: the caller sees Dropped() now, and later reads only wait.
      if (peerClosed_) dropped_.store(true);
      return 0;
    }
  } else {
    Receive();
  }
  auto now = Clock::now();
  size_t due = DueBytes(now);
  if (due == 0) {
    // The line has not carried the next byte yet: wait for it as a serial reader would.
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(NextByteDue() - now);
    int waitMs = static_cast<int>(std::max<int64_t>(1, wait.count() + 1));
    if (timeoutMs != WAIT_FOREVER) waitMs = std::min(waitMs, timeoutMs);
    if (Pause(waitMs)) return 0;
    due = DueBytes(Clock::now());
    if (due == 0) return 0;
  }
  const size_t n = std::min({due, capacity, backlog_.size()});
  std::copy_n(backlog_.begin(), n, buffer);
  backlog_.erase(backlog_.begin(), backlog_.begin() + static_cast<std::ptrdiff_t>(n));
  paced_ += n;
  return n;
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
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::send(fd_, bytes + done, count - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
      break;
  }
  return done;
}

}  // namespace vm
