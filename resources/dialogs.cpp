// The table of dialog templates. Each template is defined in its own file
// dialog_<id>_<name>.cpp; adding a dialog is its file, its declaration and its line below.
#include "resources/templates.h"

namespace vm {

const DialogTemplate& CalibrationDialogTemplate();  // 129
const DialogTemplate& GpsSetupDialogTemplate();  // 130
const DialogTemplate& SetupDialogTemplate();     // 131
const DialogTemplate& ManualCalibrationDialogTemplate();  // 132
const DialogTemplate& LoadFileDialogTemplate();  // 133
const DialogTemplate& ListOfMapsDialogTemplate();  // 134
const DialogTemplate& TrackDialogTemplate();     // 138
const DialogTemplate& PositionsDialogTemplate();  // 139
const DialogTemplate& WaypointNameDialogTemplate();  // 140
const DialogTemplate& WaypointsListDialogTemplate();  // 141
const DialogTemplate& AboutDialogTemplate();     // 142
const DialogTemplate& GeoreferenceDialogTemplate();  // 143

namespace {

using TemplateSource = const DialogTemplate& (*)();

constexpr TemplateSource DIALOG_TEMPLATES[] = {
    &CalibrationDialogTemplate,
    &GpsSetupDialogTemplate,
    &SetupDialogTemplate,
    &ManualCalibrationDialogTemplate,
    &LoadFileDialogTemplate,
    &ListOfMapsDialogTemplate,
    &TrackDialogTemplate,
    &PositionsDialogTemplate,
    &WaypointNameDialogTemplate,
    &WaypointsListDialogTemplate,
    &AboutDialogTemplate,
    &GeoreferenceDialogTemplate,
};

}  // namespace

const DialogTemplate* FindDialogTemplate(int id) {
  for (TemplateSource source : DIALOG_TEMPLATES) {
    const DialogTemplate& t = source();
    if (t.id == id) return &t;
  }
  return nullptr;
}

}  // namespace vm
