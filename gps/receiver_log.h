// "Record receiver...": every byte the receiver sends written to a log file with its time, so
// that a drive that went wrong can be sent and played back (`vellomap-sim --replay FILE`).
//
// The log file: a text header line, then one record per piece the link received, appended as
// the piece arrives:
//
//   vellomap receiver log 1\n
//   <milliseconds since the recording started> <byte count>\n<the bytes, as received>\n
//   ...
//
// The numbers are plain decimal; the bytes are raw (NMEA text, Garmin packets, noise: any
// value), so a reader takes exactly <byte count> of them and then expects the '\n'. Each
// record goes to the file in one write as it arrives: a crash or a full disk loses at most the
// record being written, and a reader stops at the first record that is not whole. The times
// never decrease.
//
// Shared state: g.recordingReceiver (core/state.h) is 1 while a recording runs; written here
// under the log's lock (start, stop, a failed write), read by the link's reader thread, which
// looks at it once for every piece it receives, and by the menus, which check the item.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/wide.h"

namespace vm {

// The first line of every log, its '\n' included.
inline constexpr char RECEIVER_LOG_HEADER[] = "vellomap receiver log 1\n";

// The save picker's filter and the extension added to a name that ends in a point.
inline constexpr const WChar* RECEIVER_LOG_FILTER = u"Receiver log\0*.nmealog\0";
inline constexpr const WChar* RECEIVER_LOG_EXTENSION = u"nmealog";

// The boxes: a log that cannot be created (the name on the second line), and a write that
// failed during a recording, after which the recording has stopped.
inline constexpr const WChar* RECEIVER_LOG_CAPTION = u"Record receiver";
inline constexpr const WChar* RECEIVER_LOG_CREATE_FAILED = u"Unable to create the log file";
inline constexpr const WChar* RECEIVER_LOG_WRITE_FAILED =
    u"File write error !!!\nThe recording of the receiver has stopped.";
inline constexpr const WChar* RECEIVER_LOG_WRITE_FAILED_CAPTION = u"Full Disk";

// The command, on the user-interface thread. Not recording: the save picker asks for the
// log's name (".nmealog" added to a name that ends in a point), the recording starts and the
// menu item gets its check mark. Recording: the recording stops and the mark goes. It does
// not matter whether the receiver is connected: bytes are logged whenever they arrive, and a
// disconnect does not end the recording.
void RecordReceiverCommand();

// Starts a recording into the file at `path` (a store path; replaced when it exists), ending
// the one that runs. False when the file cannot be created (nothing recorded then). Any thread
// but the link's reader.
bool StartReceiverRecording(const WChar* path);

// Ends the recording, when one runs, and closes its file: every record received so far is in
// it. Any thread but the link's reader; the program's end calls it.
void StopReceiverRecording();

bool RecordingReceiver();

// The link's reader thread, for every piece it receives: appends a record when a recording
// runs (one atomic load when none does). A write that fails stops the recording, and its box
// is shown once, by a thread of its own, so that the link goes on.
void RecordReceivedBytes(const uint8_t* bytes, size_t count);

// Waits until the box of a failed write, when one is under way, has been answered. Not on the
// user-interface thread while that box is up.
void WaitForReceiverLogReport();

}  // namespace vm
