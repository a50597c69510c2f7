// What a user types into a coordinate's degree and minute fields, read as decimal degrees.
//
// Accepted in the degrees field: whole degrees ("48", then minutes in the minutes field),
// decimal degrees with a point or a comma ("11.71568", "11,71568"), a sign ("-11.71568") or a
// hemisphere letter before or after the number ("N 48.5", "11.71568W", upper or lower case),
// and a degree sign after the number. The minutes field holds minutes from 0 up to, not
// including, 60, with a point or a comma and an optional minute mark ("3.6", "30,5'"). A sign
// or letter typed in the field decides the hemisphere; without one the hemisphere list does.
// Anything else is refused, as is a latitude beyond 90 degrees or a longitude beyond 180.
//
// Whole degrees with their minutes and the list's hemisphere come out exactly as
// FieldsToDegrees gives them. No state; any thread.
#pragma once

#include <string>

#include "platform/wide.h"

namespace vm {

enum class DegreeAxis { Longitude, Latitude };

enum class DegreeProblem {
  None,
  NotDegrees,          // the degrees field holds no number of degrees
  NotMinutes,          // the minutes field holds no number of minutes below 60
  DecimalWithMinutes,  // decimal degrees and minutes other than 0 at once
  BeyondRange,         // beyond 90 degrees of latitude or 180 of longitude
};

struct TypedDegrees {
  DegreeProblem problem = DegreeProblem::None;
  float value = 0.0f;  // decimal degrees, north and east positive; 0 when refused
};

// hemisphereIndex: the list's selection, 1 for west or south, anything else (no selection
// included) for east or north.
TypedDegrees ParseTypedDegrees(const WChar* degreesText, const WChar* minutesText,
                               int hemisphereIndex, DegreeAxis axis);

// The message that refuses the fields, naming them: `field` is what the dialog calls the
// coordinate ("Lon.", "Point 2 Lat."), the texts are the fields as typed.
std::u16string DegreeProblemText(DegreeProblem problem, std::u16string_view field,
                                 const WChar* degreesText, const WChar* minutesText,
                                 DegreeAxis axis);

}  // namespace vm
