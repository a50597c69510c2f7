// The line speeds of GPS receivers as termios speed constants; header only, so that the
// receiver simulator (tools/sim) uses the same table without linking the program's library.
#pragma once

#include <termios.h>

#include <cstdint>

namespace vm {

// B1200 ... B115200 for 1200 to 115200 bit/s; B0 for any other value.
inline speed_t TermiosSpeed(int32_t bitsPerSecond) {
  switch (bitsPerSecond) {
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      return B0;
  }
}

}  // namespace vm
