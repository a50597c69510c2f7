// The announcer against the headless backend, which records the bytes of every sound played:
// each recording is mapped back to the name of the word whose bytes it holds.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/state.h"
#include "platform/headless/headless_ui.h"
#include "voice/announcer.h"
#include "voice/words.h"

namespace vm {
namespace {

using Names = std::vector<std::string>;

class VoiceTest : public ::testing::Test {
 protected:
  VoiceTest() : hui(240, 294) {}
  // Tests write to the global g, so the shared state is reset on both sides of each one: a unit
  // set by one test must not change the words another expects.
  void SetUp() override {
    ResetSharedState();
    SetUi(&hui);
  }
  void TearDown() override {
    // hui dies with the fixture, right after this, so the global pointer to it has to be cleared
    // first.
    SetUi(nullptr);
    ResetSharedState();
  }

  // The words played so far, by name ("?" for bytes that are no word).
  Names Played() {
    Names names;
    // One name per sound, in playing order and with repeats kept. The recording is not cleared
    // here, so a second call in the same test also returns the earlier words.
    for (const std::vector<uint8_t>& sound : hui.SoundsPlayed()) {
      std::string name = "?";
      for (const WordSound& word : WordSounds()) {
        // The sizes are compared first, so memcmp stays within both buffers. The loop runs on
        // after a match, which is harmless only while no two words share their bytes;
        // EveryWordIsDistinct checks that.
        if (word.size == sound.size() && std::memcmp(word.bytes, sound.data(), word.size) == 0) {
          name = word.name;
        }
      }
      names.push_back(name);
    }
    return names;
  }

  HeadlessUi hui;
};

struct DistanceCase {
  const char* legend;
  float distance;  // metres
  int32_t unit;
  Names words;
};

// The expected words follow from metres and unit. From 1000 up, a distance is spoken in thousands
// with one truncated decimal: 2345.6 gives 2, point, 3. Below that it is rounded to a whole
// number: 1000 m in miles is 621.37 thousandths, spoken as 6, 100, 20, 1. The choice is made
// before rounding, so 999.6 becomes 1, 1000 and has no point.
const DistanceCase DISTANCE_CASES[] = {
    {"hundreds and tens", 850.4f, 0, {"SOUND8", "SOUND100", "SOUND50"}},
    {"a teen on its own", 17.0f, 0, {"SOUND17"}},
    {"hundred and a teen", 115.0f, 0, {"SOUND1", "SOUND100", "SOUND15"}},
    {"kilometres, point, decimal", 2345.6f, 0, {"SOUND2", "SOUNDPOINT", "SOUND3"}},
    {"a 0 decimal is silent", 1015.0f, 0, {"SOUND1", "SOUNDPOINT"}},
    {"miles below one", 1000.0f, 1, {"SOUND6", "SOUND100", "SOUND20", "SOUND1"}},
    {"rounds to 0: nothing audible", 0.3f, 0, {}},
    {"compared unrounded, rounded to 1000", 999.6f, 0, {"SOUND1", "SOUND1000"}},
    {"decimal truncated, not rounded", 1999.6f, 0, {"SOUND1", "SOUNDPOINT", "SOUND9"}},
    {"0 hundreds digit", 2050000.0f, 0, {"SOUND2", "SOUND1000", "SOUND50", "SOUNDPOINT"}},
    {"ten-thousands as a tens word, thousand after a 0 digit",
     20500000.0f,
     0,
     {"SOUND20", "SOUND1000", "SOUND5", "SOUND100", "SOUNDPOINT"}},
    {"round thousand", 7000.0f, 0, {"SOUND7", "SOUNDPOINT"}},
    {"ten metres", 10.0f, 0, {"SOUND10"}},
    {"rounded up into the next ten", 19.5f, 0, {"SOUND20"}},
    {"miles: 310.686 rounds to 311", 500.0f, 1, {"SOUND3", "SOUND100", "SOUND11"}},
    {"miles above one", 5000.0f, 1, {"SOUND3", "SOUNDPOINT", "SOUND1"}},
    {"nautical miles: 2699.784", 5000.0f, 2, {"SOUND2", "SOUNDPOINT", "SOUND6"}},
    {"nautical miles below one: 53.996", 100.0f, 2, {"SOUND50", "SOUND4"}},
};

class AnnounceDistanceTest : public VoiceTest,
                             public ::testing::WithParamInterface<DistanceCase> {};

TEST_P(AnnounceDistanceTest, PlaysTheWordsInOrder) {
  const DistanceCase& c = GetParam();
  g.userSettings.unit = c.unit;
  AnnounceDistance(c.distance);
  EXPECT_EQ(Played(), c.words) << c.legend;
}

// Each row runs as a test of its own with a fresh fixture, so the sounds of one row never reach
// the list of another.
INSTANTIATE_TEST_SUITE_P(Cases, AnnounceDistanceTest, ::testing::ValuesIn(DISTANCE_CASES));

TEST_F(VoiceTest, BrokenDistancesSayNothing) {
  // NaN is false in every ordered comparison, so a plain range check can let it through where it
  // stops the infinities. The two negative values lie on either side of 1000 in magnitude, where
  // the wording changes.
  for (float broken :
       {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(), -5.0f, -5000.0f}) {
    AnnounceDistance(broken);
    EXPECT_TRUE(Played().empty()) << broken;
  }
}

TEST_F(VoiceTest, ConvertsOnlyItsOwnCopy) {
  // The announcer converts the distance for itself; a unit change between two calls shows
  // that nothing of the previous conversion stayed behind.
  g.userSettings.unit = 1;
  AnnounceDistance(1000.0f);
  g.userSettings.unit = 0;
  // Had the factor for miles stayed behind, 17 would become 10.56 and be spoken as SOUND11.
  AnnounceDistance(17.0f);
  EXPECT_EQ(Played(), (Names{"SOUND6", "SOUND100", "SOUND20", "SOUND1", "SOUND17"}));
}

struct NumberCase {
  const char16_t* text;
  Names words;
};

// Zero digits are silent and 1 to 19 are single words: 1013 is 1, 1000, 13, and 20500 is 20, 1000,
// 5, 100. A lone 0 therefore says nothing.
const NumberCase NUMBER_CASES[] = {
    {u"0", {}},
    {u"7", {"SOUND7"}},
    {u"40", {"SOUND40"}},
    {u"42", {"SOUND40", "SOUND2"}},
    {u"19", {"SOUND19"}},
    {u"100", {"SOUND1", "SOUND100"}},
    {u"101", {"SOUND1", "SOUND100", "SOUND1"}},
    {u"110", {"SOUND1", "SOUND100", "SOUND10"}},
    {u"999", {"SOUND9", "SOUND100", "SOUND90", "SOUND9"}},
    {u"1000", {"SOUND1", "SOUND1000"}},
    {u"1013", {"SOUND1", "SOUND1000", "SOUND13"}},
    {u"2050", {"SOUND2", "SOUND1000", "SOUND50"}},
    {u"9999", {"SOUND9", "SOUND1000", "SOUND9", "SOUND100", "SOUND90", "SOUND9"}},
    {u"20500", {"SOUND20", "SOUND1000", "SOUND5", "SOUND100"}},
    {u"30000", {"SOUND30", "SOUND1000"}},
    {u"100000", {"SOUND10", "SOUND1000"}},
};

class SpeakNumberTest : public VoiceTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(SpeakNumberTest, PlaysTheWordsInOrder) {
  const NumberCase& c = GetParam();
  SpeakNumber(c.text);
  // Narrowing each UTF-16 unit to a char loses nothing here, as the texts are plain digits.
  EXPECT_EQ(Played(), c.words) << std::string(c.text,
                                              c.text + std::char_traits<char16_t>::length(c.text));
}

INSTANTIATE_TEST_SUITE_P(Cases, SpeakNumberTest, ::testing::ValuesIn(NUMBER_CASES));

TEST_F(VoiceTest, EmptyTextSaysNothing) {
  SpeakNumber(u"");
  EXPECT_TRUE(Played().empty());
}

// ---- the recorded words ----

TEST(WordsTest, ThirtyNumberWordsAndTheAlarmsWordsByTheirResourceNames) {
  std::set<std::string> expected;
  for (int i = 1; i <= 19; ++i) expected.insert("SOUND" + std::to_string(i));
  for (int i = 20; i <= 90; i += 10) expected.insert("SOUND" + std::to_string(i));
  expected.insert({"SOUND100", "SOUND1000", "SOUNDPOINT"});
  expected.insert({"SOUNDOFFROUTE", "SOUNDONROUTE", "SOUNDARRIVED"});
  std::set<std::string> names;
  for (const WordSound& word : WordSounds()) names.insert(word.name);
  // The set below would hide a name listed twice, so the count is checked too: 19 + 8 + 3 + 3 =
  // 33.
  EXPECT_EQ(WordSounds().size(), 33u);
  EXPECT_EQ(names, expected);
  for (const std::string& name : expected) {
    const WordSound* word = FindWordSound(name.c_str());
    ASSERT_NE(word, nullptr) << name;
    EXPECT_EQ(word->name, name);
  }
  // The lookup has to match the whole name exactly: no zero word, no bare prefix, no other case,
  // no leading zero.
  for (const char* none : {"SOUND0", "SOUND00", "SOUND", "", "sound1", "SOUND01"}) {
    EXPECT_EQ(FindWordSound(none), nullptr) << none;
  }
}

TEST(WordsTest, EveryWordIsDistinct) {
  // The tests name a played sound by its bytes: no two words may share them.
  std::set<std::vector<uint8_t>> contents;
  for (const WordSound& word : WordSounds()) {
    contents.insert(std::vector<uint8_t>(word.bytes, word.bytes + word.size));
  }
  // Equal recordings would collapse into one set element and make the set smaller than the list.
  EXPECT_EQ(contents.size(), WordSounds().size());
}

TEST(WordsTest, EveryWordIsAnEightKilohertzEightBitMonoPcmWave) {
  for (const WordSound& word : WordSounds()) {
    SCOPED_TRACE(word.name);
    const uint8_t* b = word.bytes;
    ASSERT_GE(word.size, 12u);
    ASSERT_EQ(std::memcmp(b, "RIFF", 4), 0);
    ASSERT_EQ(std::memcmp(b + 8, "WAVE", 4), 0);
    // The RIFF length leaves out the 4-byte tag and the length field itself.
    EXPECT_EQ(GetLeU32(b + 4), word.size - 8);
    bool format = false;
    size_t samples = 0;
    for (size_t pos = 12; pos + 8 <= word.size;) {
      uint32_t length = GetLeU32(b + pos + 4);
      // Checked before the body is read, so a wrong chunk length ends the test instead of leading
      // past the end of the word.
      ASSERT_LE(pos + 8 + length, word.size);
      const uint8_t* body = b + pos + 8;
      if (std::memcmp(b + pos, "fmt ", 4) == 0) {
        ASSERT_GE(length, 16u);
        EXPECT_EQ(GetLeU16(body), 1) << "PCM";
        EXPECT_EQ(GetLeU16(body + 2), 1) << "channels";
        EXPECT_EQ(GetLeU32(body + 4), 8000u) << "samples per second";
        EXPECT_EQ(GetLeU32(body + 8), 8000u) << "bytes per second";
        EXPECT_EQ(GetLeU16(body + 12), 1) << "block align";
        EXPECT_EQ(GetLeU16(body + 14), 8) << "bits per sample";
        format = true;
      } else if (std::memcmp(b + pos, "data", 4) == 0) {
        EXPECT_TRUE(format) << "format before the data";
        // With one channel of 8 bits a sample is one byte, so the chunk length is the sample
        // count. Without a data chunk it stays 0 and fails the lower bound below.
        samples = length;
      }
      // RIFF pads a chunk of odd length with one byte that its length does not count: a body of
      // 801 bytes moves pos by 8 + 801 + 1 = 810.
      pos += 8 + length + (length & 1);
    }
    EXPECT_TRUE(format);
    // A spoken word: at least a tenth of a second, at most a second and a half.
    EXPECT_GE(samples, 800u);
    EXPECT_LE(samples, 12000u);
  }
}

}  // namespace
}  // namespace vm
