// The file pickers: every file the user names comes through one of them. The open picker
// shows the "Load File" dialog (133), where a path is typed or "Browse..." opens the
// platform's open dialog; the save picker opens the platform's save dialog. Each writes its
// result into a fixed buffer, where an empty text means that the user cancelled. All of it
// runs on the user-interface thread.
//
// A filter is a title text and a pattern text, each ended by a 0 unit, and one more 0 unit:
// u"Map file\0*.map\0" (the literal adds the last 0).
#pragma once

#include "platform/ui.h"
#include "platform/wide.h"
#include "core/records.h"

namespace vm {

// Units of the name buffer of the platform dialogs' result, terminator included: a browsed
// or saved name has at most 49 characters; a typed path at most PATH_UNITS - 1 (99).
inline constexpr int PICKED_NAME_UNITS = 50;

// What the "Load File" dialog leaves: empty when closed without a path, the single unit 1
// when "Browse..." was pressed, otherwise the typed path.
extern WChar loadFileText[PATH_UNITS];

// The result buffer of the data-file picker (tracks, planned ways), and the reference that
// designates it: a loader that keeps its own buffer points dataFileTarget at it before it
// calls PickDataFileToOpen. The buffer has PATH_UNITS units.
extern WChar dataFilePath[PATH_UNITS];
extern WChar* dataFileTarget;

// The "Load File" dialog procedure.
bool LoadFileDialogProc(DialogHandle dialog, DialogEvent event, int commandId);

// The open picker with its result in g.currentBitmapPath.
void PickFileToOpen(const WChar* filter);
// The open picker with its result in `result` (PATH_UNITS units): the map commands, which
// copy it to g.currentBitmapPath once they own the view.
void PickFileToOpenInto(WChar* result, const WChar* filter);
// The same picker with its result in *dataFileTarget.
void PickDataFileToOpen(const WChar* filter);
// The save picker ("Save As") with its result in g.saveFilePath. It adds no extension.
void PickFileToSave(const WChar* filter);

// A chosen name longer than its buffer is refused, never cut: the result stays empty and
// this box is shown (text, caption; error icon).
inline constexpr const WChar* PICKED_PATH_TOO_LONG = u"Path too long (at most 49 characters) !!!";
inline constexpr const WChar* TYPED_PATH_TOO_LONG = u"Path too long (at most 99 characters) !!!";
inline constexpr const WChar* PATH_TOO_LONG_CAPTION = u"File error";

// Completes a file name the user chose for a track, a way or a map definition: a name that
// ends in its only point ("trip.") gets `extension` behind it ("trip.trk"). A name without
// a point, with a point before its end, an empty name, or one no longer than the extension
// is left as it is; so is a name whose buffer of `capacity` units has no room for the
// extension and its terminator. Lengths count up to the first 0 or carriage return.
void AppendExtension(WChar* name, size_t capacity, const WChar* extension);

template <size_t N>
void AppendExtension(WChar (&name)[N], const WChar* extension) {
  AppendExtension(name, N, extension);
}

// Prepares a name the track or way file pickers returned, in its buffer of PATH_UNITS units:
// AppendExtension with `extension`, then a doubled leading backslash made single, then a
// final point removed: "trip." gives "trip.trk", "a.b." gives "a.b", and a name that begins
// with two backslashes loses the first one.
void PrepareDataFileName(WChar* name, const WChar* extension);

}  // namespace vm
