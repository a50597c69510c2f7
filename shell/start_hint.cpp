/*
 * Two store files decide whether a new user gets a short guide, and painting draws it over the
 * empty map area. One atomic flag links the two steps: DecideStartHint sets it, and the first
 * PaintStartHint that finds a map loaded clears it, so later paints without a map stay blank.
 */
#include "shell/start_hint.h"

#include <atomic>
#include <memory>

#include "core/state.h"
#include "maps/map_render.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "shell/session.h"

namespace vm {

namespace {

// Written by the user-interface thread, read by its paint handler.
std::atomic<bool> hintShown{false};

constexpr int32_t LINE_HEIGHT = 16;
constexpr int32_t MARGIN = 8;
constexpr Colour TEXT_COLOUR = 0x404040;

// A missing file and an empty one both give false; the size is asked only after a successful open.
bool StoreFileHasBytes(const WChar* path) {
  File file;
  return file.Open(path, OpenMode::ReadExisting) && file.Size() > 0;
}

}  // namespace

const std::vector<std::u16string>& StartHintLines() {
  static const std::vector<std::u16string> lines = {
      u"Welcome to Vellomap. To begin:",
      u"Prog > Load MAP opens a map (.map);",
      u"Prog > New Map (BMP) or Tools > Import picture...",
      u"makes one from a picture.",
      u"GPS > Setup chooses the receiver's port,",
      u"GPS > Connect shows where you are.",
      u"Or try the demo: ./run.sh --demo",
  };
  return lines;
}

void DecideStartHint() {
  hintShown.store(!StoreFileHasBytes(u"\\Maps.dat") && !StoreFileHasBytes(SESSION_FILE));
}

bool StartHintShown() { return hintShown.load(); }

void PaintStartHint() {
  if (g.mapLoaded.load() == 1) {
    hintShown.store(false);
    return;
  }
  if (!hintShown.load()) return;
  const Rect client = ui().GetClientRect();
  const int32_t bottom = client.bottom - g.reservedBottom.load();
  std::unique_ptr<DeviceContext> dc = ui().GetDC();
  // Keeps the text out of the reserved strip below the map.
  dc->SelectClipRegion(Region(Rect{0, 0, client.right, bottom}));
  int32_t top = MARGIN;
  for (const std::u16string& line : StartHintLines()) {
    // Only whole lines are drawn: with bottom at 100 the fifth ends at 88, the sixth would reach
    // 104, so drawing stops.
    if (top + LINE_HEIGHT > bottom) break;
    dc->DrawText(line.c_str(), Rect{MARGIN, top, client.right - MARGIN, top + LINE_HEIGHT},
                 TEXT_COLOUR, WINDOW_BACKGROUND, DeviceContext::TextAlign::Left);
    top += LINE_HEIGHT;
  }
}

}  // namespace vm
