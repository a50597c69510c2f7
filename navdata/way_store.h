// The planned way: g.wayVertices with g.wayCount vertices.
#pragma once

namespace vm {

// Releases the vertex array and sets the way count to 0.
void FreeWay();

}  // namespace vm
