// How good a calibration is: the figures shown after the third reference point and in
// "Calibrate Info", and the check against a fourth known point.
#pragma once

namespace vm {

// "Check calibration...": on the user-interface thread.
void CheckCalibrationCommand();

}  // namespace vm
