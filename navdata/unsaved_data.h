// Nothing discarded unasked: whether the track and the planned way hold what no file has, and
// the "Save the track?" / "Save the way?" question asked before a command would lose it.
//
// A track or way is kept when it is as it was last saved to or loaded from its file (or it is
// empty); what the receiver recorded, the stylus drew or an import brought since makes it
// unsaved. Each is compared by a fingerprint of its contents (the committed track points as a
// save writes them, the way's vertices), taken under its store's lock, so that undoing a vertex
// and drawing another is still a change while loading a file that was just saved is none.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vm {

// The fingerprint of the committed track points / the way's vertices now.
uint64_t TrackFingerprint();
uint64_t WayFingerprint();

// The track / way as it is now is in a file: after a load.
void MarkTrackKept();
void MarkWayKept();
// What a save that succeeded wrote (the file's bytes): the worker may have recorded more
// since the points were copied out, and that is not in the file.
void MarkTrackSaved(const uint8_t* fileBytes, size_t size);
void MarkWaySaved(const uint8_t* fileBytes, size_t size);

// True when the track / way holds points / vertices that no file holds as they are now.
bool TrackUnsaved();
bool WayUnsaved();

// Before a command that would lose an unsaved track: asks "Save the track?" (Save, Discard,
// Cancel). True when the command may go on: nothing was unsaved, the user discarded it, or it
// was saved ("Save" opens the save chooser; a cancelled chooser or a failed write is as
// Cancel). False: the command does nothing, and everything stays as it was. User-interface
// thread.
bool ConfirmTrackLoss();
// The same for the planned way: "Save the way?".
bool ConfirmWayLoss();

// Forgets what was kept (a fresh start, and tests).
void ResetKeptData();

}  // namespace vm
