// A receiver on the network, opened for the serial link in place of a serial port: NMEA 0183
// text over a TCP connection, or a gpsd daemon in its NMEA watch mode. It hands on the bytes
// as the connection brings them, whole fixes in one piece as senders write them; everything
// behind the link takes them as it takes a serial line's.
//
// Nothing is read ahead: what the reader does not take stays in the connection, whose small
// receive window (RECEIVE_WINDOW_BYTES) then makes TCP hold the sender back.
//
// gpsd answers the watch request with JSON reports ({"class":"VERSION",...},
// {"class":"DEVICES",...}) between the sentences; lines that start with '{' are not handed
// on (GpsdLineFilter).
//
// Threads as for ReceiverPort; Open and Close on the connecting thread while nothing else
// uses the port.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "gps/receiver_port.h"

namespace vm {

// Keeps the lines of gpsd's output that do not start with '{', fed in pieces as they come.
class GpsdLineFilter {
 public:
  // Moves the kept bytes of bytes[0, count) to its front, in order; returns their number.
  size_t Filter(uint8_t* bytes, size_t count);

 private:
  bool atLineStart_ = true;
  bool dropping_ = false;  // inside a line that started with '{'
};

class NetPort : public ReceiverPort {
 public:
  enum class Protocol { NmeaText, GpsdNmeaWatch };

  // The receive buffer asked of the system for the connection (it doubles it): a few
  // seconds of a fast receiver, so that a sender that floods waits after that much.
  static constexpr int RECEIVE_WINDOW_BYTES = 16384;
  // How long Open waits for the connection to be accepted.
  static constexpr int CONNECT_TIMEOUT_MS = 5000;
  // gpsd's request for its receivers' sentences, as raw NMEA, sent after connecting.
  static constexpr const char* GPSD_WATCH_REQUEST = "?WATCH={\"enable\":true,\"nmea\":true}\n";

  NetPort() = default;
  ~NetPort() override { Close(); }
  NetPort(const NetPort&) = delete;
  NetPort& operator=(const NetPort&) = delete;

  // Connects to host:service (every address the name resolves to, in turn) and, for gpsd,
  // sends the watch request. False when the name does not resolve, no address accepts within
  // CONNECT_TIMEOUT_MS or the request cannot be sent; OpenFailure() then says why, e.g.
  // "Connection refused".
  bool Open(const std::string& host, const std::string& service, Protocol protocol);
  const std::string& OpenFailure() const { return openFailure_; }
  bool IsOpen() const override { return fd_ >= 0; }
  void Close() override;

  size_t Read(uint8_t* buffer, size_t capacity, int timeoutMs) override;
  bool Pause(int timeoutMs) override;
  void Interrupt() override;
  // NMEA text over TCP: to the sender. gpsd: taken and dropped (it would answer anything but
  // its own commands with an error).
  size_t Write(const uint8_t* bytes, size_t count, int timeoutMs) override;
  bool Dropped() const override { return dropped_.load(); }

  int fd() const { return fd_; }

 private:
  using Clock = std::chrono::steady_clock;

  // Waits for the connection or the interrupt; the connection's events, or -1 interrupted,
  // 0 for a time-out.
  int WaitForConnection(int timeoutMs);

  int fd_ = -1;
  int interruptFd_ = -1;  // an eventfd: readable once Interrupt has been called
  Protocol protocol_ = Protocol::NmeaText;
  std::string openFailure_;
  GpsdLineFilter gpsdFilter_;

  // Set by the reader once the other end has closed (or the connection failed).
  std::atomic<bool> dropped_{false};
};

}  // namespace vm
