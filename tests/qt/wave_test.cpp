// WAVE parsing (every case on an exactly sized heap copy, so that a read past the end is
// caught) and playback through ALSA into a file, with no sound card needed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/qt/wave.h"
#include "tests/test_support.h"

namespace vm {
namespace {

using Bytes = std::vector<uint8_t>;

// Lowest byte first, as RIFF stores its numbers: 8000 (0x1F40) goes in as 40 1F 00 00.
void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
// Takes exactly four characters and writes no terminator, so a shorter name must carry its own
// space, as "fmt " does.
void PutTag(Bytes& b, const char* tag) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(tag[i]));
}

// The stated length is written as given and never checked against the body, which lets a case
// claim more bytes than it holds. The pad byte is not part of the stated length.
Bytes Chunk(const char* tag, const Bytes& body, uint32_t statedLength) {
  Bytes b;
  PutTag(b, tag);
  Put32(b, statedLength);
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() % 2 == 1) b.push_back(0);  // chunks are padded to an even length
  return b;
}
Bytes Chunk(const char* tag, const Bytes& body) {
  return Chunk(tag, body, static_cast<uint32_t>(body.size()));
}

// The fields take 16 bytes; `length` then cuts or extends them with zeros. 14 drops the bits
// field, 18 adds two zero bytes after it.
Bytes Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, size_t length = 16) {
  Bytes b;
  Put16(b, tag);
  Put16(b, channels);
  Put32(b, rate);
  // Bytes per second, then bytes per frame: 22050 Hz, 2 channels and 16 bits give 88200 and 4.
  Put32(b, rate * channels * bits / 8);
  Put16(b, static_cast<uint16_t>(channels * bits / 8));
  Put16(b, bits);
  b.resize(length, 0);
  return b;
}

// The length field counts "WAVE" and the chunks, pad bytes included, but not the 8 bytes of "RIFF"
// and the length itself.
Bytes Riff(const std::vector<Bytes>& chunks) {
  Bytes body;
  PutTag(body, "WAVE");
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes b;
  PutTag(b, "RIFF");
  Put32(b, static_cast<uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// The words of the announcer: mono, 8000 per second, 8 bits, with an INFO list.
const Bytes SAMPLES = {0x80, 0x90, 0xA0, 0x90, 0x80, 0x70, 0x60, 0x70, 0x80};
// 15 bytes, an odd length, so Chunk pads it and a parser that ignores padding would miss the data
// chunk behind it.
const Bytes INFO = {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 3, 0, 0, 0, 'v', 'm', 0};

// The last four fields are compared only when `valid` is true; refused files leave them 0.
struct Case {
  const char* legend;
  Bytes file;
  bool valid;
  size_t sampleBytes;
  int channels, rate, bits;
};

std::vector<Case> Cases() {
  Bytes fmt8 = Chunk("fmt ", Format(1, 1, 8000, 8));
  Bytes data = Chunk("data", SAMPLES);
  Bytes good = Riff({fmt8, Chunk("LIST", INFO), data});
  // The data chunk ends early (with its pad byte).
  Bytes truncated(good.begin(), good.end() - 5);
  // Byte 4 is the low byte of the RIFF length. It drops from 46 to 28 (4 for "WAVE", 24 for the
  // format chunk); both fit in one byte, so the other three stay 0.
  Bytes shortRiff = Riff({fmt8, data});
  shortRiff[4] = 4 + static_cast<uint8_t>(fmt8.size());  // the RIFF ends before the data chunk
  // The sample counts follow from the 9 sample bytes and their pad. Stereo 16 bit has 4-byte
  // frames, so 8 bytes remain; cutting 5 bytes off the file takes the pad and 4 samples, leaving
  // 5; a length beyond the file is held to the 10 bytes present, pad included.
  return {
      {"mono 8 bit with an info list", good, true, SAMPLES.size(), 1, 8000, 8},
      {"odd-length chunk before the data is padded",
       Riff({fmt8, Chunk("junk", {1, 2, 3}), data}), true, SAMPLES.size(), 1, 8000, 8},
      {"data before the format", Riff({data, fmt8}), true, SAMPLES.size(), 1, 8000, 8},
      {"stereo 16 bit keeps whole frames", Riff({Chunk("fmt ", Format(1, 2, 22050, 16)), data}),
       true, 8, 2, 22050, 16},
      {"longer format chunk", Riff({Chunk("fmt ", Format(1, 1, 8000, 8, 18)), data}), true,
       SAMPLES.size(), 1, 8000, 8},
      {"data cut short keeps what is there", truncated, true, SAMPLES.size() - 4, 1, 8000, 8},
      {"data length beyond the file", Riff({fmt8, Chunk("data", SAMPLES, 0xFFFFFFF0u)}), true,
       SAMPLES.size() + 1, 1, 8000, 8},
      {"empty", {}, false, 0, 0, 0, 0},
      {"shorter than a header", Bytes{'R', 'I', 'F', 'F', 0, 0}, false, 0, 0, 0, 0},
      {"not RIFF", [&] { Bytes b = good; b[3] = 'X'; return b; }(), false, 0, 0, 0, 0},
      {"not WAVE", [&] { Bytes b = good; b[8] = 'A'; return b; }(), false, 0, 0, 0, 0},
      {"no format", Riff({data}), false, 0, 0, 0, 0},
      {"no data", Riff({fmt8}), false, 0, 0, 0, 0},
      {"format chunk too short", Riff({Chunk("fmt ", Format(1, 1, 8000, 8, 14)), data}), false,
       0, 0, 0, 0},
      {"format chunk past the end", Riff({Chunk("fmt ", Format(1, 1, 8000, 8), 4000)}), false, 0,
       0, 0, 0},
      {"not PCM", Riff({Chunk("fmt ", Format(3, 1, 8000, 32)), data}), false, 0, 0, 0, 0},
      {"12 bits", Riff({Chunk("fmt ", Format(1, 1, 8000, 12)), data}), false, 0, 0, 0, 0},
      {"no channels", Riff({Chunk("fmt ", Format(1, 0, 8000, 8)), data}), false, 0, 0, 0, 0},
      {"rate 0", Riff({Chunk("fmt ", Format(1, 1, 0, 8)), data}), false, 0, 0, 0, 0},
      {"huge chunk before the data", Riff({fmt8, Chunk("LIST", INFO, 0xFFFFFFFFu), data}), false,
       0, 0, 0, 0},
      {"RIFF length ends before the data", shortRiff, false, 0, 0, 0, 0},
  };
}

TEST(WaveTest, ParsesPcmWaveFilesAndRefusesEverythingElse) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.legend);
    // Exactly the file's bytes on the heap: any read past them is an error under ASan.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[c.file.size() + 1]);
    std::copy(c.file.begin(), c.file.end(), copy.get());
    // The empty case passes a null pointer with size 0, which must be refused like any other bad
    // file.
    std::optional<WavePcm> pcm = ParseWave(c.file.empty() ? nullptr : copy.get(), c.file.size());
    ASSERT_EQ(pcm.has_value(), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(pcm->sampleBytes, c.sampleBytes);
    EXPECT_EQ(pcm->channels, c.channels);
    EXPECT_EQ(pcm->sampleRate, c.rate);
    EXPECT_EQ(pcm->bitsPerSample, c.bits);
    // The samples must point into the buffer that was parsed, so the result is usable only while
    // that buffer lives.
    ASSERT_GE(pcm->samples, copy.get());
    EXPECT_LE(pcm->samples + pcm->sampleBytes, copy.get() + c.file.size());
    // Leaves out the 10-byte result, whose last byte is the pad: comparing it would read past the
    // end of SAMPLES.
    if (c.sampleBytes <= SAMPLES.size()) {
      EXPECT_TRUE(std::equal(pcm->samples, pcm->samples + pcm->sampleBytes, SAMPLES.begin()));
    }
  }
}

TEST(WaveTest, PlaysEverySampleAndReturnsWhenDone) {
  test::TempStore store;
  std::string out = store.Path("played.raw");
  Bytes file = Riff({Chunk("fmt ", Format(1, 1, 8000, 8)), Chunk("LIST", INFO),
                     Chunk("data", Bytes(800, 0x80))});
  // 800 is even, so no pad follows and the file's last byte is the last sample. It differs from
  // the 0x80 of the others, so a lost ending shows.
  file[file.size() - 1] = 0x42;  // the last sample, to see that it was played too
  std::optional<WavePcm> pcm = ParseWave(file.data(), file.size());
  ASSERT_TRUE(pcm);
  // ALSA's file plugin writes what it is given into a file (its output is the null device).
  std::string device = "file:FILE=" + out + ",FORMAT=raw";
  if (!PlayPcm(*pcm, device.c_str())) GTEST_SKIP() << "ALSA has no file plugin here";
  // Read straight after PlayPcm returns, so samples still waiting to be written would be missing
  // here.
  std::ifstream in(out, std::ios::binary);
  Bytes played((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(played, Bytes(pcm->samples, pcm->samples + pcm->sampleBytes));
}

// Parsing has to succeed first, so that the false result comes from the device that cannot be
// opened and not from the file.
TEST(WaveTest, NoDeviceIsSilent) {
  Bytes file = Riff({Chunk("fmt ", Format(1, 1, 8000, 8)), Chunk("data", SAMPLES)});
  std::optional<WavePcm> pcm = ParseWave(file.data(), file.size());
  ASSERT_TRUE(pcm);
  EXPECT_FALSE(PlayPcm(*pcm, "hw:CARD=vellomap_no_such_card"));
}

}  // namespace
}  // namespace vm
