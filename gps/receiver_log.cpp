#include "gps/receiver_log.h"

namespace vm {

void RecordReceiverCommand() {}  // TODO: being written

}  // namespace vm
