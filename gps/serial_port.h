// A serial port on Linux (a device such as /dev/ttyUSB0, or a pseudo-terminal), opened for
// the receiver: exclusive, never blocking, closed when the object goes.
//
// Threads: one thread may read while another writes; opening, configuring and closing must
// not overlap any other call (the serial link joins its reader and holds its write lock for
// them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vm {

class SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort() { Close(); }
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens the device for reading and writing, without making it the controlling terminal.
  // Fails when it does not exist, cannot be opened, is no terminal, or is already held open
  // by another SerialPort (an advisory lock, released on close).
  bool Open(const std::string& devicePath);
  bool IsOpen() const { return fd_ >= 0; }
  void Close();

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

  // Waits up to timeoutMs for received bytes and reads at most `capacity` of them; 0 when
  // nothing came. A port that has failed or hung up (a receiver unplugged) is waited on for
  // the full time-out and gives 0, so that a polling caller never spins.
  size_t Read(uint8_t* buffer, size_t capacity, int timeoutMs);

  // Writes the bytes, waiting at most timeoutMs in all for the port to take them; returns the
  // number written (fewer when the port stayed full or failed).
  size_t Write(const uint8_t* bytes, size_t count, int timeoutMs);

  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace vm
