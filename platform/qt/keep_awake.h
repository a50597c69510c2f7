// Keeps the session from blanking the screen or going idle while a moving map is shown: an
// org.freedesktop.ScreenSaver inhibition held over the session bus. Without a session bus, or
// without a screen saver service on it, nothing happens.
#pragma once

#include <cstdint>
#include <mutex>

namespace vm {

class ScreenSaverInhibitor {
 public:
  ScreenSaverInhibitor() = default;
  ~ScreenSaverInhibitor() { Hold(false); }
  ScreenSaverInhibitor(const ScreenSaverInhibitor&) = delete;
  ScreenSaverInhibitor& operator=(const ScreenSaverInhibitor&) = delete;

  // Takes or gives back the inhibition; repeated calls with the same value do nothing.
  // Any thread: the bus calls are made on the calling thread, one at a time, and wait at
  // most a second for the service.
  void Hold(bool on);
  bool Held();

 private:
  std::mutex mutex_;  // guards held_ and cookie_ and orders the bus calls
  bool held_ = false;
  uint32_t cookie_ = 0;
};

}  // namespace vm
