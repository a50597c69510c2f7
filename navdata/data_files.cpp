#include "navdata/data_files.h"

#include "navdata/store_arrays.h"
#include "platform/files.h"

namespace vm {

void WriteSavedFile(const void* bytes, size_t count) {
  if (!ReplaceStoreFile(g.saveFilePath, bytes, count))
    ShowStoreError(u"File write error !!!", u"Full Disk");
}

}  // namespace vm
