#include "gps/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "gps/serial_speed.h"
#include "platform/threads.h"

namespace vm {

bool SerialPort::Open(const std::string& devicePath) {
  Close();
  openFailure_.clear();
  if (devicePath.empty()) {
    openFailure_ = "no device is named for this port";
    return false;
  }
  int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    openFailure_ = std::strerror(errno);
    return false;
  }
  // The port is ours alone while it is open.
  if (!::isatty(fd)) {
    openFailure_ = "not a serial port";
  } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    openFailure_ = errno == EWOULDBLOCK ? "in use by another program" : std::strerror(errno);
  } else {
    interruptFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (interruptFd_ < 0) openFailure_ = std::strerror(errno);
  }
  if (!openFailure_.empty()) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  hungUp_.store(false);
  return true;
}

void SerialPort::Close() {
  if (interruptFd_ >= 0) {
    ::close(interruptFd_);
    interruptFd_ = -1;
  }
  hungUp_.store(false);
  if (fd_ < 0) return;
  ::close(fd_);  // also releases the lock
  fd_ = -1;
}

void SerialPort::Interrupt() {
  if (interruptFd_ < 0) return;
  const uint64_t one = 1;
  // Only fails when the counter is full, and then it is readable anyway.
  [[maybe_unused]] ssize_t n = ::write(interruptFd_, &one, sizeof one);
}

int SerialPort::WaitFor(Watch watch, int timeoutMs, short& portEvents) const {
  // The interrupt is never read back: once set it stays readable, so no later wait sleeps.
  pollfd p[2] = {{interruptFd_, POLLIN, 0}, {fd_, POLLIN, 0}};
  const nfds_t count = watch == Watch::PortAndInterrupt ? 2 : 1;
  int ready;
  do {
    ready = ::poll(p, count, timeoutMs);
  } while (ready < 0 && errno == EINTR && timeoutMs == WAIT_FOREVER);
  portEvents = ready > 0 && count == 2 ? p[1].revents : 0;
  return ready;
}

bool SerialPort::Configure(int32_t bitsPerSecond) {
  termios t{};
  if (fd_ < 0 || ::tcgetattr(fd_, &t) != 0) return false;
  t.c_iflag &=
      ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CREAD | CLOCAL;
  // Reads return at once with whatever has arrived.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  speed_t speed = TermiosSpeed(bitsPerSecond);
  if (speed != B0) {
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
  }
  return ::tcsetattr(fd_, TCSANOW, &t) == 0;
}

bool SerialPort::RaiseModemLines() {
  int lines = TIOCM_DTR | TIOCM_RTS;
  return fd_ >= 0 && ::ioctl(fd_, TIOCMBIS, &lines) == 0;
}

size_t SerialPort::Read(uint8_t* buffer, size_t capacity, int timeoutMs) {
  const int idleMs = timeoutMs == WAIT_FOREVER ? HUNG_UP_WAIT_MS : timeoutMs;
  if (fd_ < 0) {
    Sleep(static_cast<uint32_t>(idleMs));
    return 0;
  }
  if (hungUp_.load()) {
    // Said once already: from now on the port is only waited on for its interrupt.
    Pause(idleMs);
    return 0;
  }
  short events = 0;
  const int ready = WaitFor(Watch::PortAndInterrupt, timeoutMs, events);
  if (ready <= 0) return 0;                           // time-out (or a signal)
  if (!(events & (POLLIN | POLLERR | POLLHUP | POLLNVAL))) return 0;  // interrupted
  const bool hangUpSeen = (events & (POLLERR | POLLHUP | POLLNVAL)) != 0;
  if (events & POLLIN) {
    // What the receiver sent before it went is read first: the hang-up counts only once the
    // line is empty (a pseudo-terminal whose other side closed then fails with EIO, an
    // unplugged USB adapter reads 0).
    ssize_t n = ::read(fd_, buffer, capacity);
    if (n > 0) return static_cast<size_t>(n);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    if (n < 0 || hangUpSeen) {
      hungUp_.store(true);
      return 0;
    }
  } else if (hangUpSeen) {
    hungUp_.store(true);
    return 0;
  }
  // Readable with nothing to read and no hang-up: look again a little later, not at once.
  Pause(idleMs);
  return 0;
}

bool SerialPort::Pause(int timeoutMs) {
  if (interruptFd_ < 0) {
    Sleep(static_cast<uint32_t>(timeoutMs));
    return false;
  }
  short events = 0;
  return WaitFor(Watch::InterruptOnly, timeoutMs, events) > 0;
}

size_t SerialPort::Write(const uint8_t* bytes, size_t count, int timeoutMs) {
  return WriteWithDeadline(fd_, bytes, count, timeoutMs, [](int fd, const uint8_t* b, size_t n) {
    return ::write(fd, b, n);
  });
}

}  // namespace vm
