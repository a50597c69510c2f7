// Fuzz target of the NMEA sentence scanning and decoding and the numeric text helpers.
//
// Built with clang and -DVELLOMAP_FUZZ=ON it is a libFuzzer target. Otherwise it is a plain
// program that replays the files named on its command line: each whole, then each of its
// first RMC, GGA and GLL lines cut at every length and with every byte replaced by each of the
// characters that steer the decoding. Run under AddressSanitizer and UndefinedBehaviorSanitizer,
// any read past a sentence's own units or any overflow stops it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "gps/nmea_parser.h"
#include "core/text_helpers.h"
#include "tests/fuzz_replay.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "nmea_fuzz: %s\n", what);
    std::abort();
  }
}

// Every sentence of the input taken as a receive buffer: from a '$' up to the next carriage
// return (or the end), each in an allocation of exactly its size.
void DecodeEverySentence(const uint8_t* data, size_t size) {
  for (size_t start = 0; start < size; ++start) {
    if (data[start] != '$') continue;
    size_t end = start;
    while (end < size && data[end] != 13) ++end;
    const size_t length = end - start;
    std::unique_ptr<uint16_t[]> units(new uint16_t[length]);
    for (size_t k = 0; k < length; ++k) units[k] = data[start + k];
    for (int32_t setting = -1; setting <= 3; ++setting) {
      if (auto fix = vm::DecodeSentence(vm::SentenceUnits(units.get(), length), setting)) {
        Check(std::isfinite(fix->latitude) && std::isfinite(fix->longitude) &&
                  std::isfinite(fix->speed),
              "a fix that is not a number");
      }
    }
  }
}

// The input as received bytes, handed to the scanner whole and again in pieces of 1 to 13
// bytes (sizes taken from the input itself): the same fixes come out, in the same order,
// wherever the reads end.
void ScanInPieces(const uint8_t* data, size_t size) {
  for (int32_t setting = vm::SENTENCE_RMC; setting <= vm::SENTENCE_GLL; ++setting) {
    std::vector<vm::NmeaFix> whole, pieces;
    vm::NmeaScanner wholeScanner, pieceScanner;
    vm::DecodeReceivedBytes(wholeScanner, std::span<const uint8_t>(data, size), setting,
                            [&whole](const vm::NmeaFix& fix) { whole.push_back(fix); });
    for (size_t at = 0; at < size;) {
      const size_t n = std::min<size_t>(size - at, data[at] % 13 + 1);
      vm::DecodeReceivedBytes(pieceScanner, std::span<const uint8_t>(data + at, n), setting,
                              [&pieces](const vm::NmeaFix& fix) { pieces.push_back(fix); });
      at += n;
    }
    Check(whole.size() == pieces.size(), "a chunking that changes the number of fixes");
    for (size_t k = 0; k < whole.size(); ++k) {
      Check(std::memcmp(&whole[k], &pieces[k], sizeof whole[k]) == 0,
            "a chunking that changes a fix");
    }
  }
}

// The input's first 99 bytes as a text, through every helper.
void UseTextHelpers(const uint8_t* data, size_t size) {
  vm::WChar text[100];
  const size_t n = size < 99 ? size : 99;
  for (size_t k = 0; k < n; ++k) text[k] = data[k];
  text[n] = 0;
  Check(vm::TextLength(text) <= static_cast<int16_t>(n), "length past the text");
  vm::ParseIntegerText(text);
  const float value = vm::ParseDecimalText(text);
  Check(std::isfinite(value), "a decimal that is not a number");
  vm::WChar out[100];
  vm::FormatFiveDecimals(out, std::fabs(value));
  vm::DegreeMinuteText(out, value, vm::CoordinateKind::Latitude);
  vm::DegreeMinuteText(out, value, vm::CoordinateKind::Longitude);
  vm::NmeaCoordinateDegrees(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DecodeEverySentence(data, size);
  ScanInPieces(data, size);
  UseTextHelpers(data, size);
  return 0;
}

#ifndef VELLOMAP_LIBFUZZER
namespace {

constexpr size_t MUTATED_LINES_PER_FILE = 3;
const char STEERING[] = {',', '*', '$', '.', '-', 'V', 'S', 'W', '\r', '\0', '\xFF'};

void Run(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<vm::test::FuzzInput> files;
  if (!vm::test::ReadReplayInputs(argc, argv, "nmea_fuzz", files)) return 1;
  size_t runs = 0;
  for (const vm::test::FuzzInput& file : files) {
    const std::string input(file.begin(), file.end());
    Run(input);
    ++runs;
    size_t lines = 0, start = 0;
    while (start < input.size() && lines < MUTATED_LINES_PER_FILE) {
      size_t end = input.find('\n', start);
      if (end == std::string::npos) end = input.size();
      std::string line = input.substr(start, end - start);
      start = end + 1;
      // The position sentences: the ones whose fields are decoded.
      if (line.size() < 7 || line[0] != '$' ||
          (line.compare(3, 4, "RMC,") != 0 && line.compare(3, 4, "GGA,") != 0 &&
           line.compare(3, 4, "GLL,") != 0)) {
        continue;
      }
      ++lines;
      for (size_t cut = 0; cut <= line.size(); ++cut) Run(line.substr(0, cut) + "\r");
      for (size_t k = 0; k < line.size(); ++k) {
        for (char c : STEERING) {
          std::string mutated = line;
          mutated[k] = c;
          Run(mutated + "\r");
        }
      }
      runs += line.size() * (1 + sizeof STEERING);
    }
  }
  std::printf("nmea_fuzz: %zu inputs replayed\n", runs);
  return 0;
}
#endif
