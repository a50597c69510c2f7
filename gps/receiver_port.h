// The line to the receiver as the serial link sees it: a serial port (serial_port.h) or a
// network connection (net_port.h). Either delivers the receiver's bytes as they come, lets a
// reader sleep until they do, and ends that sleep at once on Interrupt.
//
// Threads: one thread may read while another writes and a third interrupts; opening and
// closing must not overlap any other call (the serial link joins its reader and holds its
// write lock for them).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace vm {

class ReceiverPort {
 public:
  virtual ~ReceiverPort() = default;

  virtual bool IsOpen() const = 0;
  virtual void Close() = 0;

  // Waits up to timeoutMs (WAIT_FOREVER: no limit) for received bytes and reads at most
  // `capacity` of them; 0 when nothing came or the port was interrupted. A line that has
  // failed or hung up is then only waited on for its interrupt, so a caller that loops never
  // spins.
  static constexpr int WAIT_FOREVER = -1;
  static constexpr int HUNG_UP_WAIT_MS = 200;
  virtual size_t Read(uint8_t* buffer, size_t capacity, int timeoutMs) = 0;

  // Sleeps for timeoutMs without reading, cut short by an interrupt; true when interrupted.
  virtual bool Pause(int timeoutMs) = 0;

  // Ends the current and every later Read or Pause at once, until the port is closed. Any
  // thread, while the port is open.
  virtual void Interrupt() = 0;

  // Writes the bytes, waiting at most timeoutMs in all; returns the number taken.
  virtual size_t Write(const uint8_t* bytes, size_t count, int timeoutMs) = 0;

  // True once the other end has ended the connection (a network peer that closed, a serial
  // port that hung up) and everything it sent before has been read. The reading thread's.
  virtual bool Dropped() const { return false; }
};

// One write to a descriptor that never blocks (write on a non-blocking port, send with
// MSG_DONTWAIT): the bytes taken, or -1 with errno.
using WriteSome = ssize_t (*)(int fd, const uint8_t* bytes, size_t count);

// Writes the bytes to `fd` through `writeSome`, waiting for the descriptor to take more, at
// most timeoutMs in all: the Write of either port. Returns the bytes taken; fewer when the
// time ran out or the line failed or hung up, 0 for a closed descriptor (-1).
size_t WriteWithDeadline(int fd, const uint8_t* bytes, size_t count, int timeoutMs,
                         WriteSome writeSome);

}  // namespace vm
