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

const IconImage* FindIcon(int id) { return id == ICON_PROGRAM ? &PROGRAM_ICON : nullptr; }

UiResources ProgramResources() {
  UiResources source;
  source.dialogs = &FindDialogTemplate;
  source.menus = [](int id) -> const std::vector<MenuButtonTemplate>* {
    const std::vector<MenuButtonTemplate>& buttons = MenuBarTemplate(id);
    return buttons.empty() ? nullptr : &buttons;
  };
  source.icons = &FindIcon;
  source.programIcon = ICON_PROGRAM;
  return source;
}

}  // namespace vm
