// Dialog 143 "Coordinate system": the system a projected world file is in, as a UTM zone and
// hemisphere or as an EPSG code (which wins when given).
#include "resources/templates.h"

namespace vm {

const DialogTemplate& GeoreferenceDialogTemplate() {
  static const DialogTemplate t{
      DIALOG_GEOREFERENCE,
      u"Coordinate system",
      228,
      140,
      {
          {ControlKind::Label, IDC_STATIC, u"World file :", {6, 10, 60, 22}},
          {ControlKind::ReadOnlyEdit, IDC_GEOREF_FILE, u"", {62, 8, 222, 22}},
          {ControlKind::Label, IDC_STATIC, u"UTM zone (1-60) :", {6, 34, 100, 46}},
          {ControlKind::Edit, IDC_GEOREF_UTM_ZONE, u"", {104, 32, 144, 46}},
          {ControlKind::ComboBox, IDC_GEOREF_HEMISPHERE, nullptr, {152, 32, 222, 46}},
          {ControlKind::Label, IDC_STATIC, u"or EPSG code :", {6, 58, 100, 70}},
          {ControlKind::Edit, IDC_GEOREF_EPSG, u"", {104, 56, 222, 70}},
          {ControlKind::Label,
           IDC_STATIC,
           u"An EPSG code is used when one is given.",
           {6, 80, 222, 92}},
          {ControlKind::Button, IDC_GEOREF_OK, u"&Ok", {40, 110, 100, 126}},
          {ControlKind::Button, IDC_GEOREF_CLOSE, u"&Close", {128, 110, 188, 126}},
      }};
  return t;
}

}  // namespace vm
