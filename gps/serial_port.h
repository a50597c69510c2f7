// A serial port on Linux (a device such as /dev/ttyUSB0, or a pseudo-terminal), opened for
// the receiver: exclusive, never blocking, closed when the object goes.
//
// A reader sleeps in Read or Pause until bytes arrive; Interrupt, from any other thread, ends
// such a wait at once (an event descriptor beside the port, made readable by Interrupt and
// waited on together with the port), so that a reader needs no polling to see a stop.
//
// Threads: one thread may read while another writes and a third interrupts; opening,
// configuring and closing must not overlap any other call (the serial link joins its reader
// and holds its write lock for them).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "gps/receiver_port.h"

namespace vm {

class SerialPort : public ReceiverPort {
 public:
  SerialPort() = default;
  ~SerialPort() override { Close(); }
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens the device for reading and writing, without making it the controlling terminal.
  // Fails when it does not exist, cannot be opened, is no terminal, or is already held open
  // by another SerialPort (an advisory lock, released on close); OpenFailure() then says why.
  bool Open(const std::string& devicePath);
  // Why the last Open failed, for the user, e.g. "No such file or directory" (the system's
  // text for the failing call) or "in use by another program"; empty after a success.
  const std::string& OpenFailure() const { return openFailure_; }
  bool IsOpen() const override { return fd_ >= 0; }
  void Close() override;

  // The receiver's line settings: the speed, 8 data bits, no parity, one stop bit, raw bytes
  // (no echo, no line editing, no translation of carriage returns, no stripping of the 8th
  // bit, breaks and framing errors not turned into characters), the receiver enabled, the
  // modem status lines not waited for, no RTS/CTS and no XON/XOFF flow control. The rest of
  // the port's settings stay as the port reports them. False when the port refused them; it
  // then keeps its own. A speed outside the receivers' table (1200 to 115200) is not
  // applied: the port keeps its own speed.
  bool Configure(int32_t bitsPerSecond);

  // Raises DTR and RTS. False when the port has no modem control lines (a pseudo-terminal).
  bool RaiseModemLines();

  // Waits up to timeoutMs (WAIT_FOREVER: no limit) for received bytes and reads at most
  // `capacity` of them; 0 when nothing came or the port was interrupted. A port that has
  // failed or hung up (a receiver unplugged, the other side of a pseudo-terminal closed)
  // gives 0 and says so in Dropped() once the bytes sent before are read; from then on it is
  // only waited on for its interrupt, for the full time-out (HUNG_UP_WAIT_MS when there is
  // none), and gives 0: a caller that loops never spins.
  size_t Read(uint8_t* buffer, size_t capacity, int timeoutMs) override;

  // True once Read found the port hung up or failed, until it is closed or opened again.
  bool Dropped() const override { return hungUp_.load(); }

  // Sleeps for timeoutMs without reading, cut short by an interrupt; true when interrupted.
  bool Pause(int timeoutMs) override;

  // Ends the current and every later Read or Pause at once, until the port is closed. Any
  // thread, while the port is open.
  void Interrupt() override;

  // Writes the bytes, waiting at most timeoutMs in all for the port to take them; returns the
  // number written (fewer when the port stayed full or failed).
  size_t Write(const uint8_t* bytes, size_t count, int timeoutMs) override;

  int fd() const { return fd_; }

 private:
  enum class Watch { PortAndInterrupt, InterruptOnly };
  // poll() on what `watch` names, for at most timeoutMs; the port's events in portEvents
  // (0 when the port was not watched or is quiet). Returns poll's result.
  int WaitFor(Watch watch, int timeoutMs, short& portEvents) const;

  int fd_ = -1;
  int interruptFd_ = -1;  // an eventfd: readable once Interrupt has been called
  // Set by the reading thread when the port hung up; read by it (and by tests).
  std::atomic<bool> hungUp_{false};
  std::string openFailure_;
};

}  // namespace vm
