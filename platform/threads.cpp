/*
 * Puts the calling thread to sleep and splits the system clock's time into local calendar fields.
 */
#include "platform/threads.h"

#include <chrono>
#include <ctime>

namespace vm {

void Sleep(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

LocalTime GetLocalTime() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  LocalTime t;
  // `tm` counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  t.year = static_cast<uint16_t>(tm.tm_year + 1900);
  t.month = static_cast<uint8_t>(tm.tm_mon + 1);
  t.day = static_cast<uint8_t>(tm.tm_mday);
  t.hour = static_cast<uint8_t>(tm.tm_hour);
  t.minute = static_cast<uint8_t>(tm.tm_min);
  t.second = static_cast<uint8_t>(tm.tm_sec);
  return t;
}

}  // namespace vm
