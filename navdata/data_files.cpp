/*
 * Puts the bytes SaveDataFile has encoded into the file already chosen.
 */
#include "navdata/data_files.h"

#include "core/dialog_helpers.h"
#include "navdata/store_arrays.h"
#include "platform/files.h"

namespace vm {

bool WriteSavedFile(const void* bytes, size_t count) {
  if (ReplaceStoreFile(g.saveFilePath, bytes, count)) return true;
  ShowFileWriteError();
  // On false, SaveDataFile skips its `written` callback.
  return false;
}

}  // namespace vm
