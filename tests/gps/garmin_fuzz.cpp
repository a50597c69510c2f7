// Fuzz target of the Garmin framing and the position decoding.
//
// Built with clang and -DVELLOMAP_FUZZ=ON it is a libFuzzer target. Otherwise it is a plain
// program that replays the files named on its command line and, always, the packets we send
// and receive, each cut at every length and with every byte replaced by each of the bytes that
// steer the framing (DLE, ETX, 0, 255, the sizes 1, 2 and 16). Run under AddressSanitizer and
// UndefinedBehaviorSanitizer, any read or write outside a packet or the buffer stops it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "gps/garmin_link.h"
#include "tests/fuzz_replay.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "garmin_fuzz: %s\n", what);
    std::abort();
  }
}

void CheckPacket(const vm::GarminPacket& p) {
  for (size_t i = p.size; i < p.data.size(); ++i) Check(p.data[i] == 0, "data past the size");
  double lon = 0, lat = 0;
  if (vm::DecodeGarminPosition(p, lon, lat) == 1)
    Check(lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180, "a position off the earth");
  else
    Check(lon == 0.0 && lat == 0.0, "a failed position that is not 0.0");
}

void OneInput(const uint8_t* data, size_t size) {
  // At most 1024 units, as many as a receiver answers at once.
  std::vector<uint16_t> units(data, data + (size < 1024 ? size : 1024));
  vm::GarminScan scan = vm::ScanGarminUnits(units, 2);
  Check(scan.packets.size() <= 2, "more packets than asked for");
  for (const vm::GarminPacket& p : scan.packets) CheckPacket(p);
  // Byte by byte: every completed packet framed again reads back the same.
  vm::GarminDeframer deframer;
  for (size_t i = 0; i < size; ++i) {
    if (!deframer.Push(data[i])) continue;
    const vm::GarminPacket& p = deframer.Last();
    CheckPacket(p);
    std::vector<uint8_t> body(p.data.begin(), p.data.begin() + p.size);
    std::vector<uint8_t> wire = vm::FrameGarminPacket(p.id, body);
    vm::GarminScan again = vm::ScanGarminUnits(std::vector<uint16_t>(wire.begin(), wire.end()), 2);
    Check(again.packets.size() == 1 && again.packets[0].size == p.size &&
              again.packets[0].data == p.data,
          "a packet that does not frame back to itself");
  }
}

}  // namespace

#ifdef VELLOMAP_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  OneInput(data, size);
  return 0;
}
#else
int main(int argc, char** argv) {
  std::vector<std::vector<uint8_t> > inputs = {
      {16, 254, 1, 32, 225, 16, 3},
      {16,  6,   2,   10, 0,  238, 16, 3, 16, 17, 16, 16,  154, 153, 153, 153,
       153, 153, 233, 63, 16, 16,  0,  0, 0,  0,  0,  224, 63,  241, 16,  3},
      {16, 21, 2, 10, 0, 223, 16, 3, 16, 6, 2, 10, 0, 238, 16, 3},
  };
  if (!vm::test::ReadReplayInputs(argc, argv, "garmin_fuzz", inputs)) return 1;
  size_t runs = 0;
  for (const std::vector<uint8_t>& input : inputs) {
    OneInput(input.data(), input.size());
    for (size_t cut = 0; cut <= input.size(); ++cut, ++runs) OneInput(input.data(), cut);
    runs += vm::test::ReplayChangedBytes(input, 4096, {16, 3, 0, 255, 1, 2}, OneInput);
  }
  std::printf("garmin_fuzz: %zu inputs, %zu runs\n", inputs.size(), runs);
  return 0;
}
#endif
