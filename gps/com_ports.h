// The serial ports COM1: to COM8: on Linux.
//
// A receiver is chosen in the GPS settings by its port, 0 to 7, which names the device
// "COM1:" to "COM8:". Each name stands for a device path; the text file "ComPorts.txt" in the
// root of the file store can change them. It holds one device path per line, in the order
// COM1: to COM8:; a blank or missing line keeps that port's default, and spaces around a path
// are ignored. A pseudo-terminal's path (/dev/pts/N, as vellomap-sim prints it) works as well
// as a device's. Without the file the defaults are:
//
//   COM1: /dev/ttyUSB0   COM2: /dev/ttyACM0   COM3: /dev/ttyS0    COM4: /dev/ttyS1
//   COM5: /dev/ttyUSB1   COM6: /dev/ttyACM1   COM7: /dev/ttyS2    COM8: /dev/ttyS3
//
// Instead of a device a line may name a receiver on the network:
//
//   tcp://host:port    NMEA 0183 text over TCP (the port defaults to 10110, the one the
//                      convention reserves for it; the host to localhost)
//   gpsd://host:port   a gpsd daemon, asked for its receivers' NMEA sentences (defaults:
//                      localhost and 2947)
//
// An IPv6 address goes in brackets: tcp://[::1]:10110. The line speed and the other serial
// settings mean nothing for these.
//
// Example "ComPorts.txt" that points COM1: at a simulator, COM2: at gpsd on this machine and
// keeps the rest:
//
//   /dev/pts/3
//   gpsd://
#pragma once

#include <cstdint>
#include <string>

#include "platform/wide.h"

namespace vm {

inline constexpr int COM_PORT_COUNT = 8;
inline constexpr const char* DEFAULT_COM_DEVICES[COM_PORT_COUNT] = {
    "/dev/ttyUSB0", "/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyS1",
    "/dev/ttyUSB1", "/dev/ttyACM1", "/dev/ttyS2", "/dev/ttyS3"};

// The store file that maps the port names to device paths.
inline constexpr const WChar* COM_PORTS_FILE = u"\\ComPorts.txt";

// The device name of the settings' port field: "COM%d:" with port + 1, the field taken as a
// 16-bit signed number (0 gives "COM1:", 7 "COM8:").
std::u16string ComPortName(int32_t port);

// The device path of "COMn:" for n = 1 to 8, read afresh from "ComPorts.txt" (or the
// default); empty for any other n, a port that does not exist.
std::string ComPortDevice(int comNumber);

// What a port's line names.
enum class ReceiverKind { SerialDevice, NmeaOverTcp, Gpsd };

inline constexpr const char* DEFAULT_RECEIVER_HOST = "localhost";
inline constexpr const char* DEFAULT_NMEA_TCP_PORT = "10110";
inline constexpr const char* DEFAULT_GPSD_PORT = "2947";

struct ReceiverAddress {
  ReceiverKind kind = ReceiverKind::SerialDevice;
  std::string device;   // SerialDevice: the path, as the line gives it
  std::string host;     // NmeaOverTcp, Gpsd: a name or an address (IPv6 without brackets)
  std::string service;  // NmeaOverTcp, Gpsd: the port number, 1 to 65535, as text
};

// Reads a port's line (as ComPortDevice returns it). A line that does not start with
// "tcp://" or "gpsd://" (in any case) is a device path. False, with the reason in `failure`
// (e.g. not a port number: "x"), for a network address without a sensible host or port.
bool ParseReceiverAddress(const std::string& line, ReceiverAddress& address,
                          std::string& failure);

}  // namespace vm
