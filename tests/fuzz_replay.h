// What the fuzz targets' replay programs share when built without libFuzzer: reading the
// saved inputs named on the command line, and replaying an input with single bytes changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace vm::test {

using FuzzInput = std::vector<uint8_t>;

// Appends the contents of every file named in argv[1..]; false (with a message naming the
// program) when one cannot be read.
inline bool ReadReplayInputs(int argc, char** argv, const char* program,
                             std::vector<FuzzInput>& inputs) {
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot read %s\n", program, argv[i]);
      return false;
    }
    inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return true;
}

// Runs `one` on copies of `input` in which the byte at each position below `limit` is set, in
// turn, to each of the `steering` values. Returns the number of runs.
inline size_t ReplayChangedBytes(const FuzzInput& input, size_t limit,
                                 std::initializer_list<uint8_t> steering,
                                 const std::function<void(const uint8_t*, size_t)>& one) {
  size_t runs = 0;
  for (size_t at = 0; at < input.size() && at < limit; ++at) {
    FuzzInput changed = input;
    for (uint8_t b : steering) {
      changed[at] = b;
      one(changed.data(), changed.size());
      ++runs;
    }
  }
  return runs;
}

}  // namespace vm::test
