#include "navdata/way_store.h"

#include <vector>

#include "core/state.h"

namespace vm {

void FreeWay() {
  std::vector<WayVertex>().swap(g.wayVertices);
  g.wayCount.store(0);
}

}  // namespace vm
