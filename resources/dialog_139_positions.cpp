// Dialog 139 "Positions": the live position, which the position worker rewrites while the
// dialog is open, and the navigation target, both as degrees and minutes in read-only
// fields. It has no buttons: the close box ends it.
#include "resources/templates.h"

namespace vm {

const DialogTemplate& PositionsDialogTemplate() {
  static const DialogTemplate t{
      DIALOG_POSITIONS,
      u"Positions",
      228,
      108,
      {
          {ControlKind::GroupBox, IDC_STATIC, u"Actual Position", {4, 2, 224, 50}},
          {ControlKind::Label, IDC_STATIC, u"Longitude", {12, 16, 70, 28}},
          {ControlKind::ReadOnlyEdit, IDC_POSITIONS_LONGITUDE, u"", {74, 14, 216, 28}},
          {ControlKind::Label, IDC_STATIC, u"Latitude", {12, 32, 70, 44}},
          {ControlKind::ReadOnlyEdit, IDC_POSITIONS_LATITUDE, u"", {74, 30, 216, 44}},
          {ControlKind::GroupBox, IDC_STATIC, u"Target Position", {4, 54, 224, 102}},
          {ControlKind::Label, IDC_STATIC, u"Longitude", {12, 68, 70, 80}},
          {ControlKind::ReadOnlyEdit, IDC_POSITIONS_TARGET_LONGITUDE, u"", {74, 66, 216, 80}},
          {ControlKind::Label, IDC_STATIC, u"Latitude", {12, 84, 70, 96}},
          {ControlKind::ReadOnlyEdit, IDC_POSITIONS_TARGET_LATITUDE, u"", {74, 82, 216, 96}},
      }};
  return t;
}

}  // namespace vm
