// Icon 103, the program icon: a red map pin standing on a folded map, 32 x 32 pixels.
#include "resources/templates.h"

namespace vm {

namespace {

// One character a pixel, row 0 at the top; the blank is transparent.
const char* const PROGRAM_ICON_ROWS[32] = {
    "                                ",
    "                                ",
    "                                ",
    "            RRRRRRRR            ",
    "           RrrrrrrrrR           ",
    "          RrrprrrrrrrR          ",
    "         RrrprrrrrrrrrR         ",
    "         RrrprrwwrrrrrR         ",
    "         RrrrrwwwwrrrrR         ",
    "         RrrrwwwwwwrrrR         ",
    "         RrrrwwwwwwrrrR         ",
    "         RrrrrwwwwrrrrR         ",
    "         RrrrrrwwrrrrrR         ",
    "         RrrrrrrrrrrrrR         ",
    "          RrrrrrrrrrrR          ",
    "           RrrrrrrrrR           ",
    "            RrrrrrrR            ",
    "             RrrrrR             ",
    "  kkkkkkkkkkkRrrrrRkkkkkkkkkkk  ",
    "  kyyyyyyyykYRrrrrRYkyyyyyyyyk  ",
    "  kyyyyyyyykYYRrrRYYkyyyyyyyyk  ",
    "  kyyyyyyyykYYRrrRYYkyyyyyyyyk  ",
    "  kyyyyyyyykYYRrrRYYkyyyyyyyyk  ",
    "  kyyyyyyyykYYYRRYbbkbbbbyyyyk  ",
    "  kyyyyyyyykYYYRRbbbkbbbbbbyyk  ",
    "  kyyyyyyyykYYbRRbYYkyyyybbbbk  ",
    "  kbbbyyyyykbbbbYYYYkyyyyyybbk  ",
    "  kbbbbbbbbkbbYYYYYYkyyyyyyyyk  ",
    "  kyyybbbbbkYYYYYYYYkyyyyyyyyk  ",
    "  kyyyyyyyykYYYYYYYYkyyyyyyyyk  ",
    "  kkkkkkkkkkkkkkkkkkkkkkkkkkkk  ",
    "                                ",
};

const IconImage::Entry PROGRAM_ICON_PALETTE[] = {
    {'R', 0x00101080},  // pin outline, dark red
    {'r', 0x002020E0},  // pin, red
    {'p', 0x008080FF},  // pin highlight, pink
    {'w', 0x00FFFFFF},  // pin head, white
    {'k', 0x00404040},  // map edges and folds, dark grey
    {'y', 0x00B0F0F8},  // map paper, pale yellow
    {'Y', 0x0090D8E8},  // shaded middle panel
    {'b', 0x00E09040},  // river, blue
};

const IconImage PROGRAM_ICON{
    ICON_PROGRAM,
    32,
    32,
    PROGRAM_ICON_ROWS,
    PROGRAM_ICON_PALETTE,
    static_cast<int>(sizeof PROGRAM_ICON_PALETTE / sizeof PROGRAM_ICON_PALETTE[0]),
};

}  // namespace

bool IconImage::Pixel(int x, int y, Colour& colour) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return false;
  char key = rows[y][x];
  for (int i = 0; i < paletteCount; ++i) {
    if (palette[i].key == key) {
      colour = palette[i].colour;
      return true;
    }
  }
  return false;
}

const IconImage* FindIcon(int id) { return id == ICON_PROGRAM ? &PROGRAM_ICON : nullptr; }

int IconResourceOf(const ControlTemplate& control) {
  if (control.kind != ControlKind::Icon || !control.text) return 0;
  int id = 0;
  for (const char16_t* p = control.text; *p; ++p) {
    if (*p < u'0' || *p > u'9' || id > 100000) return 0;
    id = id * 10 + (*p - u'0');
  }
  return id;
}

}  // namespace vm
