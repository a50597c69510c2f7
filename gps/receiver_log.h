// "Record receiver...": every byte the receiver sends written to a log file with its time.
#pragma once

namespace vm {

// On the user-interface thread: starts or stops the recording.
void RecordReceiverCommand();

}  // namespace vm
