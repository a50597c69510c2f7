// Resource and command identifiers: the menu bar, its buttons and commands, the dialog
// templates and their controls, the program icon and the button texts' string table.
#pragma once

namespace vm {

// ---- menu bar 145 and its drop-down buttons: the five of the program's own menus, then
// "Tools" for what goes beyond them ----
inline constexpr int MENU_BAR_MAIN = 145;
inline constexpr int MENU_BUTTON_PROG = 40057;
inline constexpr int MENU_BUTTON_ZOOM = 40060;
inline constexpr int MENU_BUTTON_MAP = 40063;
inline constexpr int MENU_BUTTON_GPS = 40066;
inline constexpr int MENU_BUTTON_INFO = 40069;
inline constexpr int MENU_BUTTON_TOOLS = 40072;
// String table entries of the buttons' texts.
inline constexpr int STRING_PROG = 40059;
inline constexpr int STRING_ZOOM = 40062;
inline constexpr int STRING_MAP = 40065;
inline constexpr int STRING_GPS = 40068;
inline constexpr int STRING_INFO = 40071;
inline constexpr int STRING_TOOLS = 40074;

// ---- menu commands ----
inline constexpr int CMD_EXIT = 40001;
inline constexpr int CMD_ABOUT = 40002;
// Info > "Help" (and F1): the keys, the gestures, where the files are, how to begin.
inline constexpr int CMD_HELP = 40130;
inline constexpr int CMD_NEW_MAP = 40005;
inline constexpr int CMD_ZOOM_100 = 40006;
inline constexpr int CMD_ZOOM_50 = 40007;
inline constexpr int CMD_ZOOM_200 = 40008;
inline constexpr int CMD_CALIBRATE_INFO = 40009;
inline constexpr int CMD_GPS_SETUP = 40010;
inline constexpr int CMD_CONNECT = 40011;
inline constexpr int CMD_DISCONNECT = 40012;
inline constexpr int CMD_LOAD_MAP = 40013;
inline constexpr int CMD_ZOOM_400 = 40014;
inline constexpr int CMD_ZOOM_25 = 40015;
// The zoom steps beyond 25% (numbered in a row, each step half the zoom of the one before)
// and "Whole map", at the end of the Zoom menu.
inline constexpr int CMD_ZOOM_12 = 40120;   // "12.5%"
inline constexpr int CMD_ZOOM_6 = 40121;    // "6.25%"
inline constexpr int CMD_ZOOM_3 = 40122;    // "3.13%"
inline constexpr int CMD_ZOOM_1_5 = 40123;  // "1.56%"
inline constexpr int CMD_ZOOM_0_7 = 40124;  // "0.78%"
inline constexpr int CMD_WHOLE_MAP = 40125;
inline constexpr int CMD_MANUAL_POINT_1 = 40017;
inline constexpr int CMD_MANUAL_POINT_2 = 40018;
inline constexpr int CMD_SET_TARGET = 40019;
inline constexpr int CMD_CENTER_POSITION = 40020;
inline constexpr int CMD_CLEAR_TARGET = 40021;
inline constexpr int CMD_OPTIONS = 40022;
inline constexpr int CMD_GPS_POINT_2 = 40023;
inline constexpr int CMD_GPS_POINT_1 = 40024;
inline constexpr int CMD_GPS_POINT_3 = 40025;
inline constexpr int CMD_MANUAL_POINT_3 = 40026;
inline constexpr int CMD_SHOW_POINT = 40028;
inline constexpr int CMD_LIST_OF_MAPS = 40030;
inline constexpr int CMD_TRACK_SAVE = 40033;
inline constexpr int CMD_TRACK_LOAD = 40034;
inline constexpr int CMD_TRACK_START = 40035;
inline constexpr int CMD_TRACK_STOP = 40036;
inline constexpr int CMD_TRACK_CLEAR = 40037;
inline constexpr int CMD_TRACK_PLAY = 40038;
inline constexpr int CMD_TRACK_VIEW = 40039;
inline constexpr int CMD_ACTUAL_POSITIONS = 40040;
inline constexpr int CMD_WAY_START = 40041;
inline constexpr int CMD_WAY_STOP = 40042;
inline constexpr int CMD_WAY_SAVE = 40043;
inline constexpr int CMD_WAY_LOAD = 40044;
inline constexpr int CMD_WAY_CLEAR = 40045;
inline constexpr int CMD_WAY_UNDO = 40046;
inline constexpr int CMD_WAY_START_NEW = 40047;
inline constexpr int CMD_WAY_INFO = 40048;
inline constexpr int CMD_WAYPOINT_CREATE = 40049;
inline constexpr int CMD_WAYPOINT_DELETE = 40050;
inline constexpr int CMD_WAYPOINT_SET_TARGET = 40051;
inline constexpr int CMD_WAYPOINTS_SHOW = 40052;
inline constexpr int CMD_WAYPOINTS_HIDE = 40053;
inline constexpr int CMD_WAYPOINT_LOCATE = 40055;
inline constexpr int CMD_DIRECTION_ARROW = 40056;
// The "Tools" menu: from 40100 on, clear of the menu bar's own numbers.
inline constexpr int CMD_GPX_EXPORT = 40100;
inline constexpr int CMD_GPX_IMPORT = 40101;
inline constexpr int CMD_GEOREF_IMPORT = 40102;
inline constexpr int CMD_CHECK_CALIBRATION = 40103;
inline constexpr int CMD_RECORD_RECEIVER = 40104;
inline constexpr int CMD_PICTURE_IMPORT = 40105;
inline constexpr int CMD_GEOREF_EXPORT = 40106;

// ---- the program icon ----
inline constexpr int ICON_PROGRAM = 103;

// ---- dialog templates ----
inline constexpr int DIALOG_CALIBRATION = 129;
inline constexpr int DIALOG_GPS_SETUP = 130;
inline constexpr int DIALOG_SETUP = 131;
inline constexpr int DIALOG_MANUAL_CALIBRATION = 132;
inline constexpr int DIALOG_LOAD_FILE = 133;
inline constexpr int DIALOG_LIST_OF_MAPS = 134;
inline constexpr int DIALOG_TRACK = 138;
inline constexpr int DIALOG_POSITIONS = 139;
inline constexpr int DIALOG_WAYPOINT_NAME = 140;
inline constexpr int DIALOG_WAYPOINTS_LIST = 141;
inline constexpr int DIALOG_ABOUT = 142;
inline constexpr int DIALOG_GEOREFERENCE = 143;

// ---- controls of "GPS Setup" (130) ----
inline constexpr int IDC_GPS_OK = 1000;
inline constexpr int IDC_GPS_CLOSE = 1001;
inline constexpr int IDC_GPS_PORT = 1027;
inline constexpr int IDC_GPS_PROTOCOL = 1028;
inline constexpr int IDC_GPS_SPEED = 1029;
inline constexpr int IDC_GPS_SENTENCE = 1030;
// Looks for a receiver on every port and fills the four boxes with what it finds.
inline constexpr int IDC_GPS_FIND = 1070;

// ---- controls of "Setup" (131) ----
inline constexpr int IDC_SETUP_OK = 1013;
inline constexpr int IDC_SETUP_VOICE = 1028;
inline constexpr int IDC_SETUP_UNIT = 1029;
inline constexpr int IDC_SETUP_CLOSE = 1030;
inline constexpr int IDC_SETUP_BEST_MAP = 1031;
inline constexpr int IDC_SETUP_WRITE_EVERY = 1032;
inline constexpr int IDC_SETUP_PLAY_SPEED = 1033;
// The alarms: a check box and its distance each.
inline constexpr int IDC_SETUP_OFF_WAY = 1080;
inline constexpr int IDC_SETUP_OFF_WAY_DISTANCE = 1081;
inline constexpr int IDC_SETUP_ARRIVAL = 1082;
inline constexpr int IDC_SETUP_ARRIVAL_RADIUS = 1083;
// How "Gps Calibrate" takes a position: one fix or an average.
inline constexpr int IDC_SETUP_GPS_AVERAGE = 1084;
// The best-map switch's look-ahead, margin and reason.
inline constexpr int IDC_SETUP_LOOK_AHEAD = 1085;
inline constexpr int IDC_SETUP_MARGIN = 1086;
inline constexpr int IDC_SETUP_SWITCH_REASON = 1087;

// ---- controls of "Load File" (133) ----
inline constexpr int IDC_LOAD_OK = 1000;
inline constexpr int IDC_LOAD_CLOSE = 1001;
inline constexpr int IDC_LOAD_PATH = 1032;
inline constexpr int IDC_LOAD_BROWSE = 1033;

// ---- controls of "Calibration" (129): per point 1, 2, 3 the picture x and y, and for the
// longitude and the latitude a hemisphere list, a degrees field and a minutes field ----
inline constexpr int IDC_CALIBRATION_OK = 1000;
inline constexpr int IDC_CALIBRATION_CLOSE = 1001;
inline constexpr int IDC_CALIBRATION_MAP_PATH = 1006;
inline constexpr int IDC_CALIBRATION_BITMAP_PATH = 1017;
inline constexpr int IDC_CALIBRATION_X1 = 1002;
inline constexpr int IDC_CALIBRATION_Y1 = 1003;
inline constexpr int IDC_CALIBRATION_X2 = 1004;
inline constexpr int IDC_CALIBRATION_Y2 = 1005;
inline constexpr int IDC_CALIBRATION_X3 = 1007;
inline constexpr int IDC_CALIBRATION_Y3 = 1008;
inline constexpr int IDC_CALIBRATION_LON_HEMISPHERE1 = 1030;
inline constexpr int IDC_CALIBRATION_LON_HEMISPHERE2 = 1032;
inline constexpr int IDC_CALIBRATION_LON_HEMISPHERE3 = 1034;
inline constexpr int IDC_CALIBRATION_LON_DEGREES1 = 1011;
inline constexpr int IDC_CALIBRATION_LON_DEGREES2 = 1014;
inline constexpr int IDC_CALIBRATION_LON_DEGREES3 = 1019;
inline constexpr int IDC_CALIBRATION_LON_MINUTES1 = 1009;
inline constexpr int IDC_CALIBRATION_LON_MINUTES2 = 1010;
inline constexpr int IDC_CALIBRATION_LON_MINUTES3 = 1018;
inline constexpr int IDC_CALIBRATION_LAT_HEMISPHERE1 = 1031;
inline constexpr int IDC_CALIBRATION_LAT_HEMISPHERE2 = 1033;
inline constexpr int IDC_CALIBRATION_LAT_HEMISPHERE3 = 1035;
inline constexpr int IDC_CALIBRATION_LAT_DEGREES1 = 1013;
inline constexpr int IDC_CALIBRATION_LAT_DEGREES2 = 1016;
inline constexpr int IDC_CALIBRATION_LAT_DEGREES3 = 1021;
inline constexpr int IDC_CALIBRATION_LAT_MINUTES1 = 1012;
inline constexpr int IDC_CALIBRATION_LAT_MINUTES2 = 1015;
inline constexpr int IDC_CALIBRATION_LAT_MINUTES3 = 1020;

// ---- controls of "Manual Calibration" (132) ----
inline constexpr int IDC_MANUAL_OK = 1000;
inline constexpr int IDC_MANUAL_CLOSE = 1001;
inline constexpr int IDC_MANUAL_X = 1002;
inline constexpr int IDC_MANUAL_Y = 1003;
inline constexpr int IDC_MANUAL_LON_HEMISPHERE = 1030;
inline constexpr int IDC_MANUAL_LON_DEGREES = 1011;
inline constexpr int IDC_MANUAL_LON_MINUTES = 1009;
inline constexpr int IDC_MANUAL_LAT_HEMISPHERE = 1031;
inline constexpr int IDC_MANUAL_LAT_DEGREES = 1013;
inline constexpr int IDC_MANUAL_LAT_MINUTES = 1012;

// ---- controls of "List  of Maps" (134) ----
inline constexpr int IDC_MAPS_SELECT = 1034;
inline constexpr int IDC_MAPS_ADD = 1035;
inline constexpr int IDC_MAPS_LIST = 1036;
inline constexpr int IDC_MAPS_DELETE = 40003;

// ---- controls of "Track" (138) ----
inline constexpr int IDC_TRACK_LIST = 1032;
inline constexpr int IDC_TRACK_SHOW = 1040;
inline constexpr int IDC_TRACK_BEST_MAP = 1041;

// ---- controls of "Positions" (139): the live position and the target ----
inline constexpr int IDC_POSITIONS_LONGITUDE = 1042;
inline constexpr int IDC_POSITIONS_LATITUDE = 1043;
inline constexpr int IDC_POSITIONS_TARGET_LONGITUDE = 1046;
inline constexpr int IDC_POSITIONS_TARGET_LATITUDE = 1047;

// ---- controls of "Waypoint name" (140) ----
inline constexpr int IDC_WAYPOINT_NAME_OK = 1000;
inline constexpr int IDC_WAYPOINT_NAME_CANCEL = 1043;
inline constexpr int IDC_WAYPOINT_NAME = 1044;

// ---- controls of "Waypoints list" (141) ----
inline constexpr int IDC_WAYPOINTS_SELECT = 1034;
inline constexpr int IDC_WAYPOINTS_CANCEL = 1043;
inline constexpr int IDC_WAYPOINTS_LIST = 1046;

// ---- controls of "About" (142) ----
inline constexpr int IDC_ABOUT_ICON = 1050;

// ---- controls of "Coordinate system" (143): the system of a projected world file ----
inline constexpr int IDC_GEOREF_OK = 1000;
inline constexpr int IDC_GEOREF_CLOSE = 1001;
inline constexpr int IDC_GEOREF_FILE = 1060;
inline constexpr int IDC_GEOREF_UTM_ZONE = 1061;
inline constexpr int IDC_GEOREF_HEMISPHERE = 1062;
inline constexpr int IDC_GEOREF_EPSG = 1063;

// A label or group box that nobody addresses.
inline constexpr int IDC_STATIC = -1;

}  // namespace vm
