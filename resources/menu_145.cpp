// Menu bar 145: six drop-down buttons and their menus (the program's five, then "Tools");
// and the string table of the buttons' texts.
#include "resources/templates.h"

namespace vm {

namespace {

// Sub-menu headings below also carry id 0, so the id alone does not mark a separator: the null
// text does. Each use in the lists puts a copy of this item there.
const MenuItemTemplate SEPARATOR{0, nullptr, {}};

// Builds the whole bar as one nested value: a button holds its id, its text and a list of items,
// and an item holds a command id, a text and its own children. An item that only opens a sub-menu
// has id 0 and a filled list; a command has its own id and an empty one. The nesting goes three
// lists deep, as in Map, Calibrate Map, Gps Calibrate, Point 1. The order written here is the
// order in the result.
std::vector<MenuButtonTemplate> BuildMainMenuBar() {
  // The button texts come from FindString, so a new button needs a case there too, or its text is
  // null; item texts are written in place. The small zoom labels are successive halvings rounded
  // to two decimals: 12.5, 6.25, 3.125 as 3.13, 1.5625 as 1.56 and 0.78125 as 0.78. Labels such as
  // Start, Save and Point 1. occur under more than one heading, so only the command id tells such
  // items apart.
  return {
      {MENU_BUTTON_PROG,
       FindString(STRING_PROG),
       {
           {CMD_LIST_OF_MAPS, u"List of Maps", {}},
           SEPARATOR,
           {CMD_LOAD_MAP, u"Load MAP", {}},
           {CMD_NEW_MAP, u"New Map (BMP)", {}},
           SEPARATOR,
           {CMD_OPTIONS, u"Options", {}},
           SEPARATOR,
           {CMD_EXIT, u"&Exit", {}},
       }},
      {MENU_BUTTON_ZOOM,
       FindString(STRING_ZOOM),
       {
           {CMD_ZOOM_25, u"25%", {}},
           {CMD_ZOOM_50, u"50%", {}},
           SEPARATOR,
           {CMD_ZOOM_100, u"100%", {}},
           SEPARATOR,
           {CMD_ZOOM_200, u"200%", {}},
           {CMD_ZOOM_400, u"400%", {}},
           SEPARATOR,
           {CMD_ZOOM_12, u"12.5%", {}},
           {CMD_ZOOM_6, u"6.25%", {}},
           {CMD_ZOOM_3, u"3.13%", {}},
           {CMD_ZOOM_1_5, u"1.56%", {}},
           {CMD_ZOOM_0_7, u"0.78%", {}},
           SEPARATOR,
           {CMD_WHOLE_MAP, u"Whole map", {}},
       }},
      {MENU_BUTTON_MAP,
       FindString(STRING_MAP),
       {
           {0,
            u"Calibrate Map",
            {
                {CMD_CALIBRATE_INFO, u"Calibrate Info", {}},
                {0,
                 u"Gps Calibrate",
                 {
                     {CMD_GPS_POINT_1, u"Point 1.", {}},
                     {CMD_GPS_POINT_2, u"Point 2.", {}},
                     {CMD_GPS_POINT_3, u"Point 3.", {}},
                 }},
                {0,
                 u"Manual Calibrate",
                 {
                     {CMD_MANUAL_POINT_1, u"Point 1.", {}},
                     {CMD_MANUAL_POINT_2, u"Point 2.", {}},
                     {CMD_MANUAL_POINT_3, u"Point 3.", {}},
                 }},
                {CMD_SHOW_POINT, u"Show Point", {}},
            }},
           SEPARATOR,
           {CMD_CENTER_POSITION, u"Center my position", {}},
           SEPARATOR,
           {0,
            u"Track",
            {
                {CMD_TRACK_START, u"Start", {}},
                {CMD_TRACK_STOP, u"Stop", {}},
                SEPARATOR,
                {CMD_TRACK_SAVE, u"Save", {}},
                {CMD_TRACK_LOAD, u"Load", {}},
                SEPARATOR,
                {CMD_TRACK_CLEAR, u"Clear", {}},
                SEPARATOR,
                {CMD_TRACK_PLAY, u"Play", {}},
                {CMD_TRACK_VIEW, u"View", {}},
            }},
           SEPARATOR,
           {0,
            u"Draw way",
            {
                {CMD_WAY_START_NEW, u"Start new", {}},
                SEPARATOR,
                {CMD_WAY_START, u"Start", {}},
                {CMD_WAY_STOP, u"Stop", {}},
                SEPARATOR,
                {CMD_WAY_SAVE, u"Save", {}},
                {CMD_WAY_LOAD, u"Load", {}},
                SEPARATOR,
                {CMD_WAY_UNDO, u"Undo", {}},
                SEPARATOR,
                {CMD_WAY_CLEAR, u"Clear", {}},
                SEPARATOR,
                {CMD_WAY_INFO, u"Info", {}},
            }},
           SEPARATOR,
           {0,
            u"Waypoints",
            {
                {CMD_WAYPOINTS_SHOW, u"Show", {}},
                {CMD_WAYPOINTS_HIDE, u"Hide", {}},
                SEPARATOR,
                {CMD_WAYPOINT_CREATE, u"Create", {}},
                {CMD_WAYPOINT_DELETE, u"Delete", {}},
                SEPARATOR,
                {CMD_WAYPOINT_SET_TARGET, u"Set as Target", {}},
                SEPARATOR,
                {CMD_WAYPOINT_LOCATE, u"Locate", {}},
            }},
           SEPARATOR,
           {CMD_SET_TARGET, u"Set Target", {}},
           {CMD_CLEAR_TARGET, u"Clear Target", {}},
           SEPARATOR,
           {CMD_ACTUAL_POSITIONS, u"Actual Positions", {}},
           SEPARATOR,
           {CMD_DIRECTION_ARROW, u"Draw direction arrow", {}},
       }},
      {MENU_BUTTON_GPS,
       FindString(STRING_GPS),
       {
           {CMD_CONNECT, u"Connect", {}},
           {CMD_DISCONNECT, u"Disconnect", {}},
           SEPARATOR,
           {CMD_GPS_SETUP, u"Setup", {}},
       }},
      {MENU_BUTTON_INFO,
       FindString(STRING_INFO),
       {
           {CMD_ABOUT, u"About", {}},
           {CMD_HELP, u"Help", {}},
       }},
      // Exchange with other programs and the like, after the five menus of the program's
      // own; each further tool is one more item here and one more case in HandleCommand.
      {MENU_BUTTON_TOOLS,
       FindString(STRING_TOOLS),
       {
           {CMD_GPX_EXPORT, u"Export GPX...", {}},
           {CMD_GPX_IMPORT, u"Import GPX...", {}},
           SEPARATOR,
           {CMD_PICTURE_IMPORT, u"Import picture...", {}},
           {CMD_GEOREF_IMPORT, u"Import georeference...", {}},
           {CMD_GEOREF_EXPORT, u"Export georeference...", {}},
           {CMD_CHECK_CALIBRATION, u"Check calibration...", {}},
           SEPARATOR,
           {CMD_RECORD_RECEIVER, u"Record receiver...", {}},
       }},
  };
}

}  // namespace

// Hands out a reference to a list that lives until the program ends, so callers need not copy or
// free it. For an unknown id a loop over the buttons simply does nothing.
const std::vector<MenuButtonTemplate>& MenuBarTemplate(int menuBarId) {
  // Built on the first call, whatever id is asked for, and reused afterwards; the language runs
  // this initialisation once even if threads call together.
  static const std::vector<MenuButtonTemplate> mainMenuBar = BuildMainMenuBar();
  // Static because a reference to it is returned: a plain local vector would be gone by the time
  // the caller looked at it.
  static const std::vector<MenuButtonTemplate> none;
  return menuBarId == MENU_BAR_MAIN ? mainMenuBar : none;
}

// Returns a pointer to a literal, valid for the whole run and not to be freed. BuildMainMenuBar
// takes its six button texts from here.
const char16_t* FindString(int id) {
  switch (id) {
    case STRING_PROG:
      return u"Prog";
    case STRING_ZOOM:
      return u"Zoom";
    case STRING_MAP:
      return u"Map";
    case STRING_GPS:
      return u"GPS";
    case STRING_INFO:
      return u"Info";
    case STRING_TOOLS:
      return u"Tools";
    // The result is null and not an empty text, so a caller with an id from elsewhere must test it
    // before reading characters.
    default:
      return nullptr;
  }
}

}  // namespace vm
