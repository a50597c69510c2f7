// The names COM1: to COM8: and their device paths from "ComPorts.txt".
#include "gps/com_ports.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/test_support.h"

namespace vm {
namespace {

// The sum keeps just its low 16 bits: 65536 + 1 is 0x10001, which leaves 1 and so COM1:, while
// 65535 + 1 and -1 + 1 both leave 0. Port 8 gives COM9:, so the name is not limited to the eight
// ports that have a device path.
TEST(ComPortName, IsThePortFieldPlusOneAsA16BitNumber) {
  struct Case {
    int32_t port;
    const char16_t* name;
  } cases[] = {{0, u"COM1:"},     {2, u"COM3:"},     {7, u"COM8:"}, {8, u"COM9:"},
               {65536, u"COM1:"}, {65535, u"COM0:"}, {-1, u"COM0:"}};
  for (const Case& c : cases) EXPECT_EQ(ComPortName(c.port), c.name) << c.port;
}

// Numbers outside 1 to 8 give an empty path, and looking a port up must not create the file.
TEST(ComPortDevice, WithoutTheFileThePortsHaveTheirDefaults) {
  test::TempStore store;
  const char* expected[] = {"/dev/ttyUSB0", "/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyS1",
                            "/dev/ttyUSB1", "/dev/ttyACM1", "/dev/ttyS2", "/dev/ttyS3"};
  for (int n = 1; n <= 8; ++n) EXPECT_EQ(ComPortDevice(n), expected[n - 1]) << "COM" << n;
  EXPECT_EQ(ComPortDevice(0), "");
  EXPECT_EQ(ComPortDevice(9), "");
  EXPECT_FALSE(store.Exists("ComPorts.txt"));
}

TEST(ComPortDevice, TheFileGivesOnePathALineBlankAndMissingLinesKeepTheDefault) {
  test::TempStore store;
  std::string text = "/dev/pts/7\n\n  /dev/ttyAMA0 \r\n   \n/tmp/x y\n";
  store.WriteBytes("ComPorts.txt", std::vector<uint8_t>(text.begin(), text.end()));
  EXPECT_EQ(ComPortDevice(1), "/dev/pts/7");
  EXPECT_EQ(ComPortDevice(2), "/dev/ttyACM0");
  EXPECT_EQ(ComPortDevice(3), "/dev/ttyAMA0");
  EXPECT_EQ(ComPortDevice(4), "/dev/ttyS1");
  EXPECT_EQ(ComPortDevice(5), "/tmp/x y");
  EXPECT_EQ(ComPortDevice(6), "/dev/ttyACM1");
  EXPECT_EQ(ComPortDevice(8), "/dev/ttyS3");
}

TEST(ComPortDevice, TheEighthLineIsCom8AndTheFileIsReadAfresh) {
  test::TempStore store;
  std::string text = "a\nb\nc\nd\ne\nf\ng\n/dev/pts/9";  // no line feed at the end
  store.WriteBytes("ComPorts.txt", std::vector<uint8_t>(text.begin(), text.end()));
  EXPECT_EQ(ComPortDevice(8), "/dev/pts/9");
  EXPECT_EQ(ComPortDevice(1), "a");
  // The shorter file replaces all eight lines, so COM8 must fall back to its default.
  store.WriteBytes("ComPorts.txt", {'z', '\n'});
  EXPECT_EQ(ComPortDevice(1), "z");
  EXPECT_EQ(ComPortDevice(8), "/dev/ttyS3");
}

}  // namespace
}  // namespace vm
