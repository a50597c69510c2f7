#include "gps/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "gps/serial_speed.h"
#include "platform/threads.h"

namespace vm {

bool SerialPort::Open(const std::string& devicePath) {
  Close();
  if (devicePath.empty()) return false;
  int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // The port is ours alone while it is open.
  if (!::isatty(fd) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void SerialPort::Close() {
  if (fd_ < 0) return;
  ::close(fd_);  // also releases the lock
  fd_ = -1;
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
  if (fd_ < 0) {
    Sleep(static_cast<uint32_t>(timeoutMs));
    return 0;
  }
  pollfd p{fd_, POLLIN, 0};
  int ready = ::poll(&p, 1, timeoutMs);
  if (ready > 0 && (p.revents & POLLIN)) {
    ssize_t n = ::read(fd_, buffer, capacity);
    if (n > 0) return static_cast<size_t>(n);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
  } else if (ready <= 0) {
    return 0;  // time-out (or a signal)
  }
  // Hung up or failed: the port reports it at once on every call, so wait here instead.
  Sleep(static_cast<uint32_t>(timeoutMs));
  return 0;
}

size_t SerialPort::Write(const uint8_t* bytes, size_t count, int timeoutMs) {
  if (fd_ < 0) return 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd_, bytes + done, count - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) break;
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
      break;
  }
  return done;
}

}  // namespace vm
