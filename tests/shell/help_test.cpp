// The help: F1 and Info > "Help" show it with the folder of the store in use, and README.md's
// "Help" section carries the same text, line for line.
#include "shell/help.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/files.h"
#include "platform/ui.h"
#include "platform/wide.h"
#include "resources/ids.h"
#include "tests/shell/shell_fixture.h"

namespace vm {
namespace {

// The indented block of README.md's "## Help" section, without its indent, each line ended by
// a line feed.
std::string ReadmeHelpBlock() {
  std::ifstream readme(std::string(VELLOMAP_SOURCE_DIR) + "/README.md");
  std::string line, block, blanks;
  bool inSection = false, inBlock = false;
  while (std::getline(readme, line)) {
    if (line.rfind("## ", 0) == 0) {
      if (inSection) break;
      inSection = line == "## Help";
      continue;
    }
    if (!inSection) continue;
    if (line.rfind("    ", 0) == 0) {
      inBlock = true;
      block += blanks + line.substr(4) + "\n";
      blanks.clear();
    } else if (line.empty()) {
      if (inBlock) blanks += "\n";
    } else if (inBlock) {
      break;
    }
  }
  return block;
}

TEST(HelpText, TheReadmeCarriesTheSameTextAsTheHelpWindow) {
  const std::string readme = ReadmeHelpBlock();
  ASSERT_FALSE(readme.empty()) << "README.md has no Help section with an indented block";
  EXPECT_EQ(readme, WideToUtf8(HELP_TEXT));
}

class HelpCommandTest : public test::ShellTest {};

TEST_F(HelpCommandTest, F1AndTheMenuItemShowTheHelpAndTheStoreInUse) {
  for (bool fromKey : {true, false}) {
    hui.ClearMessageBoxes();
    hui.QueueMessageBoxAnswer(IDOK);
    if (fromKey)
      MainWindowProc(WM_KEYDOWN, VK_F1, 0);
    else
      hui.Command(CMD_HELP);
    const auto boxes = hui.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u) << (fromKey ? "F1" : "Info > Help");
    EXPECT_EQ(boxes[0].caption, u"Help");
    EXPECT_EQ(boxes[0].text,
              std::u16string(HELP_TEXT) + u"\nThis file store: " + Utf8ToWide(StoreRoot()));
  }
  // Ctrl+F1 is no key of the program.
  hui.ClearMessageBoxes();
  MainWindowProc(WM_KEYDOWN, VK_F1, KEY_CONTROL);
  EXPECT_TRUE(hui.MessageBoxes().empty());
}

}  // namespace
}  // namespace vm
