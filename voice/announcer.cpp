// The words of a number are looked up by the resource names the announcer forms ("SOUND%d",
// "SOUND%d0"); a name with no word (those formed with the digit 0) plays nothing. Every word
// is played synchronously, so they follow each other without gap or overlap.
#include "voice/announcer.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/text_helpers.h"
#include "overlay/status_line.h"
#include "platform/ui.h"
#include "voice/words.h"

namespace vm {

namespace {

// Room for any 64-bit "%ld" text and its terminator.
constexpr size_t NUMBER_UNITS = 24;

// Plays the word of a resource name and returns when it has been played; nothing when no
// word has that name.
void PlayWord(const char* name) {
  const WordSound* word = FindWordSound(name);
  if (word) ui().PlaySoundSync(word->bytes, word->size);
}

// The word "SOUND%d" with value, or for WordForm::Tens "SOUND%d0".
enum class WordForm { Number, Tens };
void PlayNumberWord(int32_t value, WordForm form) {
  char name[32];
  std::snprintf(name, sizeof name, form == WordForm::Tens ? "SOUND%d0" : "SOUND%d",
                static_cast<int>(value));
  PlayWord(name);
}

// value as "%ld" writes it, into a 16-bit text.
void FormatLong(WChar (&out)[NUMBER_UNITS], long value) {
  char digits[NUMBER_UNITS];
  int length = std::snprintf(digits, sizeof digits, "%ld", value);
  if (length < 0) length = 0;
  for (int i = 0; i <= length && i < static_cast<int>(NUMBER_UNITS); ++i) {
    out[i] = static_cast<WChar>(static_cast<unsigned char>(digits[i]));
  }
  out[NUMBER_UNITS - 1] = 0;
}

void SpeakLong(long value) {
  WChar text[NUMBER_UNITS];
  FormatLong(text, value);
  SpeakNumber(text);
}

}  // namespace

void SpeakWord(const char* name) { PlayWord(name); }

void SpeakNumber(const WChar* text) {
  const int32_t n = TextLength(text);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t p = n - i;  // digits from this one to the end
    const int32_t d = static_cast<int32_t>(text[i]) - '0';
    if (p > 4) {
      // Ten-thousands and above are spoken as tens words; a 0 digit names no word.
      PlayNumberWord(d, WordForm::Tens);
    } else if (p == 4) {
      // "thousand" also after a 0 digit, so that 20500 says twenty thousand five hundred.
      if (d != 0) PlayNumberWord(d, WordForm::Number);
      PlayWord("SOUND1000");
    } else if (p == 3) {
      if (d != 0) {
        PlayNumberWord(d, WordForm::Number);
        PlayWord("SOUND100");
      }
    } else if (p == 2) {
      if (d == 1) {
        // 10 to 19 are words of their own, which also speak the units digit.
        PlayNumberWord(ParseIntegerText(text + i), WordForm::Number);
        return;
      }
      if (d >= 2) PlayNumberWord(d, WordForm::Tens);
    } else {
      // The units digit; a lone 0 asks for "SOUND0", which is no word.
      if (d != 0 || n == 1) PlayNumberWord(d, WordForm::Number);
    }
  }
}

void AnnounceDistance(float distance) {
  float value = distance;
  ConvertDistance(&value);
  // A distance that is no number, infinite or negative (a broken fix) has nothing to say.
  if (!std::isfinite(value) || value < 0.0f) return;
  if (value < 1000.0f) {
    // Compared unrounded: 999.6 is below 1000 and is spoken as the whole number 1000.
    SpeakLong(static_cast<long>(static_cast<double>(value) + 0.5));
    return;
  }
  // Whole thousands (kilometres, miles, nautical miles), "point", and the first decimal digit
  // truncated, not rounded: 1999.6 m is one point nine.
  const WholeAndTenth spoken = ThousandthsToWholeAndTenth(value);
  SpeakLong(spoken.whole);
  PlayWord("SOUNDPOINT");
  SpeakLong(spoken.tenth);
}

}  // namespace vm
