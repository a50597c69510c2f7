/*
 * Checks the program's built-in menu bar, button texts, dialog templates and icon against expected
 * values written out here. Menus and dialogs are first flattened into plain text, so one string
 * comparison covers order, nesting, ids and texts together. Separate tests then check what that
 * text leaves out: the ids of separators and sub-menus, and the rectangles of the controls. The
 * geometry tests take their dialogs from a scan over the whole 16-bit id range, so a newly added
 * dialog is checked without being listed for them. The tests only read the templates and share no
 * changing state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/wide.h"
#include "resources/templates.h"

namespace vm {
namespace {

// A null text becomes the visible marker "<null>", so a missing string shows up as a failed
// comparison or in a trace instead of being dereferenced.
std::string U8(const char16_t* text) { return text ? WideToUtf8(text) : std::string("<null>"); }

// Each level indents by two spaces: "Point 1." under "Gps Calibrate" under "Calibrate Map" is
// rendered at depth 3, so six spaces stand before its id. A null text marks a separator. An item
// with children is written without its id, so a wrong id there is not seen in this text; the
// separator and sub-menu test looks at it.
void RenderItems(const std::vector<MenuItemTemplate>& items, int depth, std::string& out) {
  for (const MenuItemTemplate& item : items) {
    out += std::string(2 * depth, ' ');
    if (!item.text) {
      out += "---";
    } else if (!item.children.empty()) {
      out += "> " + U8(item.text);
    } else {
      out += std::to_string(item.id) + " " + U8(item.text);
    }
    out += "\n";
    if (!item.children.empty()) RenderItems(item.children, depth + 1, out);
  }
}

// The whole menu bar as indented text: buttons in brackets, sub-menus after ">", separators
// as "---".
std::string RenderMenuBar(const std::vector<MenuButtonTemplate>& bar) {
  std::string out;
  for (const MenuButtonTemplate& button : bar) {
    out += "[" + std::to_string(button.buttonId) + " " + U8(button.text) + "]\n";
    RenderItems(button.items, 1, out);
  }
  return out;
}

// The program's five menus item for item, then "Tools" behind them.
TEST(MenuBar, MatchesTheMenuListItemForItem) {
  const char* expected = R"([40057 Prog]
  40030 List of Maps
  ---
  40013 Load MAP
  40005 New Map (BMP)
  ---
  40022 Options
  ---
  40001 &Exit
[40060 Zoom]
  40015 25%
  40007 50%
  ---
  40006 100%
  ---
  40008 200%
  40014 400%
  ---
  40120 12.5%
  40121 6.25%
  40122 3.13%
  40123 1.56%
  40124 0.78%
  ---
  40125 Whole map
[40063 Map]
  > Calibrate Map
    40009 Calibrate Info
    > Gps Calibrate
      40024 Point 1.
      40023 Point 2.
      40025 Point 3.
    > Manual Calibrate
      40017 Point 1.
      40018 Point 2.
      40026 Point 3.
    40028 Show Point
  ---
  40020 Center my position
  ---
  > Track
    40035 Start
    40036 Stop
    ---
    40033 Save
    40034 Load
    ---
    40037 Clear
    ---
    40038 Play
    40039 View
  ---
  > Draw way
    40047 Start new
    ---
    40041 Start
    40042 Stop
    ---
    40043 Save
    40044 Load
    ---
    40046 Undo
    ---
    40045 Clear
    ---
    40048 Info
  ---
  > Waypoints
    40052 Show
    40053 Hide
    ---
    40049 Create
    40050 Delete
    ---
    40051 Set as Target
    ---
    40055 Locate
  ---
  40019 Set Target
  40021 Clear Target
  ---
  40040 Actual Positions
  ---
  40056 Draw direction arrow
[40066 GPS]
  40011 Connect
  40012 Disconnect
  ---
  40010 Setup
[40069 Info]
  40002 About
  40130 Help
[40072 Tools]
  40100 Export GPX...
  40101 Import GPX...
  ---
  40105 Import picture...
  40102 Import georeference...
  40106 Export georeference...
  40103 Check calibration...
  ---
  40104 Record receiver...
)";
  EXPECT_EQ(RenderMenuBar(MenuBarTemplate(MENU_BAR_MAIN)), expected);
}

// Covers what the rendered menu text omits: separators and sub-menu headings must have id 0, and a
// separator may have no children.
TEST(MenuBar, SeparatorsAndSubMenusCarryNoCommandAndUnknownBarsAreEmpty) {
  // The lambda calls itself through the name walk, which needs a declared type, so std::function
  // is used rather than auto. It captures walk by reference, which is valid because the calls
  // happen while walk is in scope.
  std::function<void(const std::vector<MenuItemTemplate>&)> walk =
      [&](const std::vector<MenuItemTemplate>& items) {
        for (const MenuItemTemplate& item : items) {
          if (!item.text || !item.children.empty()) {
            EXPECT_EQ(item.id, 0);
          }
          if (!item.text) {
            EXPECT_TRUE(item.children.empty());
          }
          walk(item.children);
        }
      };
  for (const MenuButtonTemplate& b : MenuBarTemplate(MENU_BAR_MAIN)) walk(b.items);
  EXPECT_TRUE(MenuBarTemplate(146).empty());
}

// The string id differs from the button id: "Prog" is string 40059 while its button is 40057.
// Looking up the button ids 40060 and 40072 must therefore give null.
TEST(StringTable, ButtonTexts) {
  EXPECT_EQ(U8(FindString(40059)), "Prog");
  EXPECT_EQ(U8(FindString(40062)), "Zoom");
  EXPECT_EQ(U8(FindString(40065)), "Map");
  EXPECT_EQ(U8(FindString(40068)), "GPS");
  EXPECT_EQ(U8(FindString(40071)), "Info");
  EXPECT_EQ(U8(FindString(40074)), "Tools");
  EXPECT_EQ(FindString(40060), nullptr);
  EXPECT_EQ(FindString(40072), nullptr) << "a button id is no string id";
}

// Every control as "kind id text", in template order.
std::string RenderDialog(int id) {
  const DialogTemplate* t = FindDialogTemplate(id);
  if (!t) return "<none>";
  std::string out = U8(t->caption) + "\n";
  for (const ControlTemplate& c : t->controls) {
    // Indexed by the numeric value of ControlKind, so the names must stay in the order of its
    // enumerators, and a new kind needs a name here.
    static const char* const kinds[] = {"Label",    "Edit",   "ReadOnlyEdit", "ComboBox", "ListBox",
                                        "CheckBox", "Button", "GroupBox",     "Icon"};
    // A control without text still gets the space after its id, as in "ComboBox 1027 ". The
    // expected texts below depend on these trailing spaces; an editor that strips them would break
    // the comparison.
    out += std::string(kinds[static_cast<int>(c.kind)]) + " " + std::to_string(c.id) + " " +
           (c.text ? U8(c.text) : "") + "\n";
  }
  return out;
}

// The caption and every control of a dialog, as RenderDialog writes them.
struct DialogCase {
  int id;
  const char* rendering;
};

// Holds nine of the twelve dialogs; 129, 132 and 143 are covered only by the id list and the
// geometry tests.
const DialogCase DIALOG_CASES[] = {
    {130, R"(GPS Setup
Label -1 Communication port :
ComboBox 1027 
Label -1 Communication protocol :
ComboBox 1028 
Label -1 NMEA 0183 speed : 
ComboBox 1029 
Label -1 NMEA 0183 sentence: 
ComboBox 1030 
Button 1000 &Ok
Button 1001 &Close
Button 1070 Find receiver
)"},
    {131, R"(Setup
GroupBox -1 Map
CheckBox 1031 Check for best map
Label -1 Look ahead:
ComboBox 1085 
Label -1 Switch inside by:
ComboBox 1086 
CheckBox 1087 Say why the map changed
GroupBox -1 Voice
Label -1 Say distance every : 
ComboBox 1028 
GroupBox -1 Unit
Label -1 Units:
ComboBox 1029 
GroupBox -1 Track
Label -1 Write every
ComboBox 1032 
Label -1 point
Label -1 Play speed
ComboBox 1033 
Label -1 ms
GroupBox -1 Alarms
CheckBox 1080 Off-way alarm
ComboBox 1081 
CheckBox 1082 Arrival alarm
ComboBox 1083 
GroupBox -1 Calibration
Label -1 Gps Calibrate:
ComboBox 1084 
Button 1013 OK
Button 1030 Close
)"},
    {133, R"(Load File
Label -1 File :
Edit 1032 
Button 1000 &Ok
Button 1001 &Close
Button 1033 Browse...
)"},
    {134, R"(List  of Maps
ListBox 1036 
Button 1034 &Select
Button 1035 &Add
Button 40003 &Delete
)"},
    {138, R"(Track
ListBox 1032 
CheckBox 1041 Check for best map
Button 1040 &Show
)"},
    {139, R"(Positions
GroupBox -1 Actual Position
Label -1 Longitude
ReadOnlyEdit 1042 
Label -1 Latitude
ReadOnlyEdit 1043 
GroupBox -1 Target Position
Label -1 Longitude
ReadOnlyEdit 1046 
Label -1 Latitude
ReadOnlyEdit 1047 
)"},
    {140, R"(Waypoint name
Edit 1044 
Button 1000 &Ok
Button 1043 &Cancel
)"},
    {141, R"(Waypoints list
ListBox 1046 
Button 1034 &Select
Button 1043 &Cancel
)"},
    {142, R"(About
Icon 1050 103
Label -1 Vellomap  ver. 1.3
Button 2 OK
)"},
};

TEST(DialogTemplates, ControlsIdsAndTextsOfEachDialog) {
  for (const DialogCase& c : DIALOG_CASES) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(RenderDialog(c.id), c.rendering);
  }
}

// Every dialog template, by ascending id.
std::vector<const DialogTemplate*> AllDialogTemplates() {
  std::vector<const DialogTemplate*> all;
  // Counting upwards gives the ascending order that the exact list comparison relies on.
  for (int id = 0; id <= 0xFFFF; ++id) {
    if (const DialogTemplate* t = FindDialogTemplate(id)) {
      // EXPECT and not ASSERT, because a fatal assertion can only be used in a function returning
      // void.
      EXPECT_EQ(t->id, id);
      all.push_back(t);
    }
  }
  return all;
}

TEST(DialogTemplates, TheProgramHasExactlyItsTwelveDialogs) {
  std::vector<int> found;
  for (const DialogTemplate* t : AllDialogTemplates()) found.push_back(t->id);
  EXPECT_EQ(found,
            (std::vector<int>{129, 130, 131, 132, 133, 134, 138, 139, 140, 141, 142, 143}));
}

TEST(DialogTemplates, EveryDialogHasUniqueControlIdsInsideItsArea) {
  for (const DialogTemplate* t : AllDialogTemplates()) {
    SCOPED_TRACE(t->id);
    // A fresh set for each dialog, since ids need to be unique only within one: 1032 appears in
    // dialogs 131, 133 and 138.
    std::set<int> seen;
    for (const ControlTemplate& c : t->controls) {
      // -1 is shared by many labels and group boxes, so it is exempt from the uniqueness check.
      if (c.id != -1) {
        EXPECT_TRUE(seen.insert(c.id).second) << "duplicate control " << c.id;
      }
      EXPECT_LT(c.rect.left, c.rect.right);
      EXPECT_LT(c.rect.top, c.rect.bottom);
      EXPECT_GE(c.rect.left, 0);
      EXPECT_GE(c.rect.top, 0);
      // Right and bottom may equal the dialog's size, so a control may reach exactly to the edge.
      EXPECT_LE(c.rect.right, t->width);
      EXPECT_LE(c.rect.bottom, t->height);
    }
  }
}

// Strict comparisons let neighbours touch: spans 0 to 10 and 10 to 20 do not overlap, because 10 <
// 10 is false.
bool Overlap(Rect a, Rect b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Shared edges count as inside.
bool Inside(Rect inner, Rect outer) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
         inner.bottom <= outer.bottom;
}

// Controls never cover one another; a group box holds whole controls and no other group.
TEST(DialogTemplates, NoControlCoversAnotherAndGroupsHoldWholeControls) {
  for (const DialogTemplate* t : AllDialogTemplates()) {
    const std::vector<ControlTemplate>& controls = t->controls;
    for (size_t i = 0; i < controls.size(); ++i) {
      // Starting at i + 1 visits each pair once and never compares a control with itself.
      for (size_t j = i + 1; j < controls.size(); ++j) {
        const ControlTemplate& a = controls[i];
        const ControlTemplate& b = controls[j];
        SCOPED_TRACE(std::to_string(t->id) + ": " + U8(a.text) + " / " + U8(b.text));
        bool aGroup = a.kind == ControlKind::GroupBox, bGroup = b.kind == ControlKind::GroupBox;
        // A group and an ordinary control may be apart or fully nested, but not partly crossing.
        // Two controls on the same side of this test must be apart, which also rules out a group
        // within a group.
        if (aGroup != bGroup) {
          const ControlTemplate& group = aGroup ? a : b;
          const ControlTemplate& other = aGroup ? b : a;
          EXPECT_TRUE(!Overlap(group.rect, other.rect) || Inside(other.rect, group.rect));
        } else {
          EXPECT_FALSE(Overlap(a.rect, b.rect));
        }
      }
    }
  }
}

// Where the screen is 240 dialog units wide, every dialog fits it.
TEST(DialogTemplates, EveryDialogFitsTheScreenWidth) {
  for (const DialogTemplate* t : AllDialogTemplates()) {
    SCOPED_TRACE(t->id);
    EXPECT_LE(t->width, 240);
  }
}

TEST(ProgramIcon, AboutShowsIcon103WhichHasAPinOnTransparentGround) {
  const DialogTemplate* about = FindDialogTemplate(DIALOG_ABOUT);
  ASSERT_NE(about, nullptr);
  // Stays 0 if the dialog has no icon control, and the comparison with ICON_PROGRAM then fails.
  int iconId = 0;
  for (const ControlTemplate& c : about->controls) {
    if (c.kind == ControlKind::Icon) iconId = IconResourceOf(c);
  }
  EXPECT_EQ(iconId, ICON_PROGRAM);

  const IconImage* icon = FindIcon(ICON_PROGRAM);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->width, 32);
  EXPECT_EQ(icon->height, 32);
  int opaque = 0, red = 0;
  for (int y = 0; y < 32; ++y) {
    // Fatal, so a row of the wrong length ends the test before its pixels are read.
    ASSERT_EQ(std::string(icon->rows[y]).size(), 32u) << "row " << y;
    for (int x = 0; x < 32; ++x) {
      Colour c;
      // Pixel returns false for a transparent pixel, and c is then not used.
      if (!icon->Pixel(x, y, c)) continue;
      ++opaque;
      // Strong red with little green counts as red; blue is not looked at.
      if (ColourRed(c) > 0xC0 && ColourGreen(c) < 0x40) ++red;
    }
  }
  Colour c = 0;
  EXPECT_FALSE(icon->Pixel(0, 0, c));   // the corner is transparent
  EXPECT_FALSE(icon->Pixel(32, 0, c));  // outside
  EXPECT_TRUE(icon->Pixel(16, 16, c));  // the pin
  // Limits rather than exact counts, so small changes to the drawing still pass.
  EXPECT_GT(red, 50);
  EXPECT_GT(opaque, 300);
  EXPECT_LT(opaque, 32 * 32);
  EXPECT_EQ(FindIcon(104), nullptr);
}

TEST(ProgramIcon, IconResourceOfReadsOnlyIconControlsWithNumbers) {
  EXPECT_EQ(IconResourceOf({ControlKind::Icon, 1, u"103", {}}), 103);
  EXPECT_EQ(IconResourceOf({ControlKind::Label, 1, u"103", {}}), 0);
  // Text that is only partly a number gives 0, not the leading 1.
  EXPECT_EQ(IconResourceOf({ControlKind::Icon, 1, u"1x3", {}}), 0);
  EXPECT_EQ(IconResourceOf({ControlKind::Icon, 1, nullptr, {}}), 0);
}

}  // namespace
}  // namespace vm
