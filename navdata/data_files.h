// Saving a track, a planned way or a GPX export: one sequence for all three.
#pragma once

#include <cstddef>
#include <optional>

#include "core/file_pickers.h"
#include "core/state.h"
#include "navdata/store_arrays.h"
#include "navdata/track_store.h"
#include "platform/wide.h"

namespace vm {

// Writes `count` bytes as the whole file g.saveFilePath names, replacing it at once: a full
// disk or a crash part-way leaves the file that was there before, whole. A write that fails
// says "File write error !!!" and gives false.
bool WriteSavedFile(const void* bytes, size_t count);

// Asks for the file to save with the save chooser and `filter`, completes its name with
// `extension` and writes the bytes `encode()` makes (an optional container with data() and
// size()). A chooser left without a name writes nothing. When `encode` has no memory for the
// bytes it gives nothing back: "Memory alloc error!!" under `memoryCaption`, and the file
// there stays. Once the file is written, `written(bytes)` is told what it holds.
template <class Encode, class Written>
void SaveDataFile(const WChar* filter, const WChar* extension, const WChar* memoryCaption,
                  Encode encode, Written written) {
  PickFileToSave(filter);
  if (g.saveFilePath[0] == 0) return;
  PrepareDataFileName(g.saveFilePath, extension);
  const auto bytes = encode();
  if (!bytes) {
    ShowStoreError(u"Memory alloc error!!", memoryCaption);
    return;
  }
  if (WriteSavedFile(bytes->data(), bytes->size())) written(*bytes);
}

}  // namespace vm
