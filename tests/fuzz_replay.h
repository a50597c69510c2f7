// What the fuzz targets' replay programs share when built without libFuzzer: reading the
// saved inputs named on the command line, and replaying an input with single bytes changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

namespace vm::test {

using FuzzInput = std::vector<uint8_t>;

// Appends the contents of every file named in argv[1..] to `inputs`, which may already hold
// the program's own inputs. False, with a message naming the program, when a named path is
// no readable file, or when there is nothing to replay at all: a replay that ran nothing
// must not pass (a corpus that went missing would otherwise go unnoticed).
inline bool ReadReplayInputs(int argc, char** argv, const char* program,
                             std::vector<FuzzInput>& inputs) {
  for (int i = 1; i < argc; ++i) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(argv[i], error)) {
      std::fprintf(stderr, "%s: %s is no file that can be read\n", program, argv[i]);
      return false;
    }
    std::ifstream in(argv[i], std::ios::binary);
    FuzzInput bytes(std::istreambuf_iterator<char>(in), {});
    if (!in.is_open() || in.bad()) {
      std::fprintf(stderr, "%s: cannot read %s\n", program, argv[i]);
      return false;
    }
    inputs.push_back(std::move(bytes));
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "%s: no inputs to replay (name the saved inputs on the command line)\n",
                 program);
    return false;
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
