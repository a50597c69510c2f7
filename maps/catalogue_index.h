// The map catalogue held in memory, for the best-map search: "Maps.dat" and every definition
// it names are read once and kept, each entry with its picture size, its scale key and a
// geographic box outside which no position can land on its picture. They are read again only
// when a file's stamp (size and last write) changes, when the stamp is too recent to tell two
// writes within one tick of the file system's clock apart, or when the program itself wrote
// the catalogue or a definition (NoteCatalogueWritten).
//
// The search answers from an index sorted by scale key, most detailed first, with the boxes
// tested before any conversion: its choice is the one a walk of the whole catalogue in its
// order makes, entry by entry, reading each definition afresh into one scratch record (ties
// to the earlier entry, the current map skipped, a definition shorter than a whole record
// keeping the rest of the entry read before it, edges excluded).
//
// Any thread: the catalogue is behind a lock of its own and never needs the view.
#pragma once

#include <cstdint>
#include <functional>

#include "core/records.h"
#include "platform/wide.h"

namespace vm {

// How much the disk is asked before a search.
enum class CatalogueRefresh {
  Quick,  // the stamps of "Maps.dat", of the definitions' folders and of recent definitions
          // (and a full one when the last is 7 seconds old)
  Full,   // and every definition's own stamp (one changed in place by another program)
};

// Brings the catalogue in memory up to date with the disk.
void RefreshCatalogue(CatalogueRefresh how);

// The program itself wrote "Maps.dat" or a definition: the next refresh is a full one, and
// the catalogue is read again.
void NoteCatalogueWritten();

// Drops everything held (tests, between stores).
void ForgetCatalogue();

// How many files and folders the refreshes have asked for their stamps so far (tests and
// benchmarks: a settled catalogue in quiet folders is looked at without asking its files).
uint64_t CatalogueStampsAsked();

// What a search found.
struct BestMapChoice {
  int index = -1;               // the entry chosen; -1 when none beats the reference
  WChar path[PATH_UNITS] = {};  // its definition's path
  double scale = 0.0;           // its scale, picture pixels per metre
};

// What the search is asked: the position, and the map it has to beat.
struct BestMapQuestion {
  float longitude = 0.0f;          // degrees, east positive
  float latitude = 0.0f;           // degrees, north positive
  const WChar* currentPath = u"";  // the current definition's path: its entries never compete
  double referenceScale = 0.0;     // the scale to beat (0: any map showing the position)
  // Additions the switch may ask for (none by default): the position at least this many
  // pixels inside the picture, and a second position (ahead along the course) on it too.
  int32_t marginPixels = 0;
  bool ahead = false;
  float aheadLongitude = 0.0f;
  float aheadLatitude = 0.0f;
};

// A quick refresh and the search: the first entry of the most detailed maps that show the
// position strictly inside their pictures, when its scale key is above the reference's. The
// count of whole entries of "Maps.dat" (also stored in g.catalogueCount); 0 when it is empty
// or missing, and then no choice.
int FindBestMap(const BestMapQuestion& question, BestMapChoice& choice);

// The search alone over what is held, without asking the disk.
void SearchHeldCatalogue(const BestMapQuestion& question, BestMapChoice& choice);

// Test hook: `hook` runs at the start of every FindBestMap, on the searching thread, before
// the catalogue is locked (a test parks a search there); an empty function removes it.
void SetCatalogueSearchHook(std::function<void()> hook);

}  // namespace vm
