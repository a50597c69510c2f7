#include "maps/calibration_report.h"

namespace vm {

void CheckCalibrationCommand() {}  // TODO: being written

}  // namespace vm
