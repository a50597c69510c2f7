// Every recorded word is a WAVE file that the Qt front end's reader plays as it is: PCM, one
// channel, 8000 samples per second, 8 bits, the INFO list chunk skipped. And on a machine with
// no sound device a word is silent but takes its time, with no message.
#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "platform/qt/qt_ui.h"
#include "platform/qt/wave.h"
#include "tests/qt/qt_test_support.h"
#include "tests/test_support.h"
#include "voice/words.h"

namespace vm {
namespace {

TEST(VoiceWaveTest, TheReaderTakesEveryWord) {
  ASSERT_EQ(WordSounds().size(), 33u);
  for (const WordSound& word : WordSounds()) {
    SCOPED_TRACE(word.name);
    // An exactly sized copy, so that a read past the end of the word is caught.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[word.size]);
    std::copy(word.bytes, word.bytes + word.size, copy.get());
    std::optional<WavePcm> pcm = ParseWave(copy.get(), word.size);
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->channels, 1);
    EXPECT_EQ(pcm->sampleRate, 8000);
    EXPECT_EQ(pcm->bitsPerSample, 8);
    EXPECT_GE(pcm->sampleBytes, 800u);  // a tenth of a second at least
    EXPECT_LE(pcm->samples + pcm->sampleBytes, copy.get() + word.size);
    // The samples are the end of the file: the data chunk, after the format and INFO chunks.
    EXPECT_EQ(pcm->samples + pcm->sampleBytes + (pcm->sampleBytes & 1), copy.get() + word.size);
  }
}

TEST(VoiceWaveTest, WithoutASoundDeviceAWordIsSilentAndTakesItsTime) {
  // An ALSA configuration whose default output is a card that does not exist.
  test::TempStore store;
  std::string conf = store.Path("asound.conf");
  std::ofstream(conf) << "pcm.!default { type hw card 97 }\n";
  setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vellomap-test-bus", 1);
  test::TestApplication();
  QtUi ui;

  const WordSound* word = FindWordSound("SOUND1000");
  ASSERT_NE(word, nullptr);
  std::optional<WavePcm> pcm = ParseWave(word->bytes, word->size);
  ASSERT_TRUE(pcm);
  const auto length =
      std::chrono::microseconds(static_cast<int64_t>(pcm->sampleBytes) * 1000000 / pcm->sampleRate);

  ASSERT_FALSE(PlayPcm(*pcm, "default")) << "the default output was to be missing";

  const auto start = std::chrono::steady_clock::now();
  ui.PlaySoundSync(word->bytes, word->size);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, length - std::chrono::milliseconds(5));
  EXPECT_LT(took, length + std::chrono::seconds(3));
  test::Pump();
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    EXPECT_EQ(qobject_cast<QMessageBox*>(widget), nullptr) << "no message about the sound";
  }
  unsetenv("ALSA_CONFIG_PATH");
}

}  // namespace
}  // namespace vm
