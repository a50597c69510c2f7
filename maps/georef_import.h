// Georeferenced pictures made calibrated maps: a world file beside the open picture, or a CSV
// of reference points, turned into the three reference points of its map definition.
#pragma once

namespace vm {

// "Import georeference...": on the user-interface thread.
void ImportGeoreferenceCommand();

}  // namespace vm
