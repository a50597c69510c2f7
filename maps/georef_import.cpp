#include "maps/georef_import.h"

namespace vm {

void ImportGeoreferenceCommand() {}  // TODO: being written

}  // namespace vm
