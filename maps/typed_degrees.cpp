#include "maps/typed_degrees.h"

#include <optional>

#include "core/text_helpers.h"
#include "maps/calibration_dialogs.h"

namespace vm {

namespace {

std::u16string_view Trimmed(std::u16string_view text) {
  auto blank = [](WChar c) { return c == u' ' || c == u'\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsDigit(WChar c) { return c >= u'0' && c <= u'9'; }

// "digits[separator digits]" with a point or a comma as the separator and at least one digit,
// rewritten with a point for ParseDecimalText. `wholeDigits` counts the digits before the
// separator that follow the leading zeros, so that a number too large for 32 bits is known
// before it is read.
struct Number {
  std::u16string text;
  bool decimal = false;
  int wholeDigits = 0;
};

std::optional<Number> ReadNumber(std::u16string_view typed) {
  Number number;
  bool anyDigit = false;
  for (WChar c : typed) {
    if (IsDigit(c)) {
      anyDigit = true;
      if (!number.decimal && (number.wholeDigits > 0 || c != u'0')) ++number.wholeDigits;
      number.text.push_back(c);
    } else if ((c == u'.' || c == u',') && !number.decimal) {
      number.decimal = true;
      number.text.push_back(u'.');
    } else {
      return std::nullopt;
    }
  }
  if (!anyDigit) return std::nullopt;
  return number;
}

enum class Hemisphere { Unstated, Positive, Negative };

// A hemisphere letter of the axis, either case; Unstated for any other unit.
Hemisphere LetterHemisphere(WChar c, DegreeAxis axis) {
  const WChar upper = (c >= u'a' && c <= u'z') ? static_cast<WChar>(c - u'a' + u'A') : c;
  const WChar positive = axis == DegreeAxis::Latitude ? u'N' : u'E';
  const WChar negative = axis == DegreeAxis::Latitude ? u'S' : u'W';
  if (upper == positive) return Hemisphere::Positive;
  if (upper == negative) return Hemisphere::Negative;
  return Hemisphere::Unstated;
}

// The degrees field: the number and the hemisphere its sign or letter states.
struct DegreesField {
  Number number;
  Hemisphere stated = Hemisphere::Unstated;
};

std::optional<DegreesField> ReadDegreesField(std::u16string_view typed, DegreeAxis axis) {
  DegreesField field;
  std::u16string_view rest = Trimmed(typed);
  if (rest.empty()) {
    field.number.text = u"0";  // an empty field counts as 0
    return field;
  }
  if (rest.front() == u'-' || rest.front() == u'+') {
    field.stated = rest.front() == u'-' ? Hemisphere::Negative : Hemisphere::Positive;
    rest = Trimmed(rest.substr(1));
  } else if (LetterHemisphere(rest.front(), axis) != Hemisphere::Unstated) {
    field.stated = LetterHemisphere(rest.front(), axis);
    rest = Trimmed(rest.substr(1));
  }
  if (!rest.empty() && LetterHemisphere(rest.back(), axis) != Hemisphere::Unstated) {
    if (field.stated != Hemisphere::Unstated) return std::nullopt;  // two of sign and letters
    field.stated = LetterHemisphere(rest.back(), axis);
    rest = Trimmed(rest.substr(0, rest.size() - 1));
  }
  if (!rest.empty() && rest.back() == u'\u00B0') rest = Trimmed(rest.substr(0, rest.size() - 1));
  std::optional<Number> number = ReadNumber(rest);
  if (!number) return std::nullopt;
  field.number = *number;
  return field;
}

// The minutes field: a number below 60, no sign, an optional minute mark after it.
std::optional<Number> ReadMinutesField(std::u16string_view typed) {
  std::u16string_view rest = Trimmed(typed);
  if (rest.empty()) return Number{u"0", false, 0};
  if (rest.back() == u'\'' || rest.back() == u'\u2032')
    rest = Trimmed(rest.substr(0, rest.size() - 1));
  std::optional<Number> number = ReadNumber(rest);
  if (!number || number->wholeDigits > 2 || ParseDecimalText(number->text.c_str()) >= 60.0f)
    return std::nullopt;
  return number;
}

// Degrees at most 180 have three whole digits; four or more are beyond any range (and would
// no longer fit the 32 bits the text is read in when there are more than nine).
constexpr int MAX_WHOLE_DEGREE_DIGITS = 3;

TypedDegrees Refused(DegreeProblem problem) { return TypedDegrees{problem, 0.0f}; }

}  // namespace

TypedDegrees ParseTypedDegrees(const WChar* degreesText, const WChar* minutesText,
                               int hemisphereIndex, DegreeAxis axis) {
  const std::optional<DegreesField> degrees = ReadDegreesField(degreesText, axis);
  if (!degrees) return Refused(DegreeProblem::NotDegrees);
  const std::optional<Number> minutes = ReadMinutesField(minutesText);
  if (!minutes) return Refused(DegreeProblem::NotMinutes);
  const float minuteValue = ParseDecimalText(minutes->text.c_str());
  if (degrees->number.decimal && minuteValue != 0.0f)
    return Refused(DegreeProblem::DecimalWithMinutes);
  if (degrees->number.wholeDigits > MAX_WHOLE_DEGREE_DIGITS)
    return Refused(DegreeProblem::BeyondRange);

  const bool negative = degrees->stated == Hemisphere::Unstated
                            ? hemisphereIndex == HEMISPHERE_NEGATIVE
                            : degrees->stated == Hemisphere::Negative;
  float value;
  if (degrees->number.decimal) {
    const float magnitude = ParseDecimalText(degrees->number.text.c_str());
    value = negative ? -magnitude : magnitude;
  } else {
    // Whole degrees and minutes: the fields' own conversion, the sign given as the list's.
    value = FieldsToDegrees(degrees->number.text.c_str(), minutes->text.c_str(),
                            negative ? HEMISPHERE_NEGATIVE : HEMISPHERE_POSITIVE);
  }
  const float limit = axis == DegreeAxis::Latitude ? 90.0f : 180.0f;
  if (value > limit || value < -limit) return Refused(DegreeProblem::BeyondRange);
  return TypedDegrees{DegreeProblem::None, value};
}

std::u16string DegreeProblemText(DegreeProblem problem, std::u16string_view field,
                                 const WChar* degreesText, const WChar* minutesText,
                                 DegreeAxis axis) {
  const bool latitude = axis == DegreeAxis::Latitude;
  const std::u16string degrees = std::u16string(u"\"") + degreesText + u"\"";
  const std::u16string minutes = std::u16string(u"\"") + minutesText + u"\"";
  std::u16string text(field);
  switch (problem) {
    case DegreeProblem::None:
      return {};
    case DegreeProblem::NotDegrees:
      text += u" degrees: " + degrees + u" is not a number of degrees.\nType for example ";
      text += latitude ? u"48.12345, -48.12345, 48,12345, 48.12345 S"
                       : u"11.71568, -11.71568, 11,71568, 11.71568 W";
      text += u", or whole degrees and their minutes.";
      break;
    case DegreeProblem::NotMinutes:
      text += u" minutes: " + minutes + u" is not a number of minutes from 0 to below 60.";
      break;
    case DegreeProblem::DecimalWithMinutes:
      text += u": decimal degrees " + degrees + u" and minutes " + minutes +
              u" at once.\nClear the minutes or type whole degrees.";
      break;
    case DegreeProblem::BeyondRange:
      text += u": " + degrees;
      if (minutesText[0] != 0) text += u" " + minutes;
      text += latitude ? u" lies beyond 90 degrees north or south."
                       : u" lies beyond 180 degrees east or west.";
      break;
  }
  return text;
}

}  // namespace vm
