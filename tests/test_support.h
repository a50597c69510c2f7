// Helpers shared by the tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files.h"

namespace vm::test {

// Points the file store at a fresh temporary directory for the lifetime of the object.
class TempStore {
 public:
  TempStore() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vellomap-test-XXXXXX").string();
    // mkdtemp overwrites the trailing XXXXXX in place, so it needs a writable, null-terminated
    // buffer rather than the string itself.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    char* dir = mkdtemp(buf.data());
    root_ = dir ? dir : "";
    const char* old = std::getenv("VELLOMAP_STORE");
    // The value is copied because a later setenv may invalidate the pointer from getenv. hadOld_
    // keeps "was unset" apart from "was set to an empty string", so the destructor can restore
    // either one.
    if (old) old_ = old, hadOld_ = true;
    setenv("VELLOMAP_STORE", root_.c_str(), 1);
    ResetStoreRoot();
  }
  ~TempStore() {
    // The error_code overload reports failure without throwing a filesystem error; an exception
    // leaving a destructor would terminate the test run.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
    if (hadOld_)
      setenv("VELLOMAP_STORE", old_.c_str(), 1);
    else
      unsetenv("VELLOMAP_STORE");
    ResetStoreRoot();
  }
  // A copy would remove the same directory and restore the variable a second time.
  TempStore(const TempStore&) = delete;
  TempStore& operator=(const TempStore&) = delete;

  const std::string& root() const { return root_; }
  std::string Path(const std::string& name) const { return root_ + "/" + name; }

  std::vector<uint8_t> ReadBytes(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    // A file that cannot be opened gives an empty vector, just like an empty file; Exists tells
    // the two apart.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
  }
  void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(Path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

 private:
  std::string root_;
  std::string old_;
  bool hadOld_ = false;
};

// Texts read back from a dialog control into a buffer of `capacity` units, and what the
// buffer holds then: cut to capacity - 1 units, a character of two units (an emoji) kept whole
// or left out. Every backend's GetItemText is held to it.
struct ItemTextCut {
  const char* legend;
  std::u16string text;
  int capacity;
  std::u16string read;
};
inline std::vector<ItemTextCut> ItemTextCuts() {
  const std::u16string smile = u"\U0001F600";
  return {
      {"fits", u"abc", 8, u"abc"},
      {"letters cut", u"abcdef", 4, u"abc"},
      {"an emoji split by the cut", u"ab" + smile + u"c", 4, u"ab"},
      {"an emoji just fitting", u"ab" + smile + u"c", 5, u"ab" + smile},
      {"a name of 36 letters, an emoji and two letters in 38", std::u16string(36, u'n') + smile +
       u"ab", 38, std::u16string(36, u'n')},
      {"a typed path split at 99 units", std::u16string(98, u'p') + smile, 100,
       std::u16string(98, u'p')},
      {"only an emoji in 2", smile, 2, u""},
  };
}

// `size` bytes of noise from a linear congruential sequence started at `seed`: the same bytes
// on every run.
inline std::vector<uint8_t> NoiseBytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t state = seed;
  for (uint8_t& b : bytes) {
    state = state * 1103515245u + 12345u;
    b = static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}

}  // namespace vm::test
