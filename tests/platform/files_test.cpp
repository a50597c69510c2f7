#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <future>
#include <string_view>

#include "tests/test_support.h"

namespace vm {
namespace {

TEST(FileStore, BackslashPathsAndBareNamesLieInTheRoot) {
  test::TempStore store;
  EXPECT_EQ(HostPath(u"\\Gps.set"), store.Path("Gps.set"));
  EXPECT_EQ(HostPath(u"Maps.dat"), store.Path("Maps.dat"));
  EXPECT_EQ(HostPath(u"\\maps\\alps\\north.map"), store.Path("maps/alps/north.map"));
  EXPECT_EQ(HostPath(u"/tmp/x.bmp"), "/tmp/x.bmp");
  EXPECT_EQ(HostPath(u""), "");
  EXPECT_EQ(StorePathOf(store.Path("maps/a.map")), u"\\maps\\a.map");
  EXPECT_EQ(StorePathOf("/elsewhere/a.map"), u"");
}

TEST(FileStore, RootIsCreatedWhenMissing) {
  test::TempStore outer;
  std::string nested = outer.Path("deep/er/store");
  setenv("VELLOMAP_STORE", nested.c_str(), 1);
  ResetStoreRoot();
  EXPECT_EQ(StoreRoot(), nested);
  EXPECT_TRUE(std::filesystem::is_directory(nested));
}

TEST(FileStore, DefaultRootFollowsXdgDataHome) {
  test::TempStore outer;
  unsetenv("VELLOMAP_STORE");
  setenv("XDG_DATA_HOME", outer.root().c_str(), 1);
  ResetStoreRoot();
  EXPECT_EQ(StoreRoot(), outer.Path("vellomap"));
  unsetenv("XDG_DATA_HOME");
}

TEST(File, OpenModesReadWriteSeekAndSize) {
  test::TempStore store;
  File f;
  EXPECT_FALSE(f.Open(u"\\missing.dat", OpenMode::ReadExisting));
  ASSERT_TRUE(f.Open(u"\\a.dat", OpenMode::CreateAlways));
  EXPECT_EQ(f.Write("hello", 5), 5u);
  f.Close();
  // Open always keeps the contents.
  ASSERT_TRUE(f.Open(u"\\a.dat", OpenMode::OpenAlways));
  EXPECT_EQ(f.Size(), 5);
  EXPECT_EQ(f.Seek(0, SeekFrom::End), 5);
  EXPECT_EQ(f.Write("!", 1), 1u);
  EXPECT_EQ(f.Seek(-2, SeekFrom::End), 4);
  char buf[8] = {};
  EXPECT_EQ(f.Read(buf, 8), 2u);
  EXPECT_EQ(std::string(buf, 2), "o!");
  f.Close();
  // Create always truncates.
  ASSERT_TRUE(f.Open(u"\\a.dat", OpenMode::CreateAlways));
  EXPECT_EQ(f.Size(), 0);
  f.Close();
  EXPECT_TRUE(StoreFileExists(u"\\a.dat"));
  EXPECT_TRUE(MoveStoreFile(u"\\a.dat", u"\\b.dat"));
  EXPECT_FALSE(StoreFileExists(u"\\a.dat"));
  EXPECT_TRUE(DeleteStoreFile(u"\\b.dat"));
  EXPECT_FALSE(DeleteStoreFile(u"\\b.dat"));
}

TEST(File, ADirectoryIsNotAFileAndClosedFilesFailQuietly) {
  test::TempStore store;
  std::filesystem::create_directory(store.Path("dir"));
  File f;
  EXPECT_FALSE(f.Open(u"\\dir", OpenMode::ReadExisting));
  char c;
  EXPECT_EQ(f.Read(&c, 1), 0u);
  EXPECT_EQ(f.Write(&c, 1), 0u);
  EXPECT_EQ(f.Size(), -1);
  EXPECT_EQ(f.Seek(0, SeekFrom::Begin), -1);
}

// A named pipe is no file. A path to one (a typed name may point anywhere) is refused at
// once in every mode, without the open waiting for a writer or a reader that never comes.
TEST(File, APipeIsNotAFileAndOpeningItNeverBlocks) {
  test::TempStore store;
  std::string pipe = store.Path("pipe.bmp");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (OpenMode mode : {OpenMode::ReadExisting, OpenMode::CreateAlways, OpenMode::OpenAlways}) {
    auto opened = std::async(std::launch::async, [mode] {
      File f;
      return f.Open(u"\\pipe.bmp", mode);
    });
    int otherEnd = -1;
    if (opened.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
      ADD_FAILURE() << "the open blocked in mode " << static_cast<int>(mode);
      otherEnd = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);  // releases it
    }
    EXPECT_FALSE(opened.get()) << static_cast<int>(mode);
    if (otherEnd >= 0) ::close(otherEnd);
  }
}

TEST(Wide, CopyNeverCutsAndUtf8RoundTrips) {
  WChar buf[4];
  EXPECT_TRUE(WideCopy(buf, 4, u"abc"));
  EXPECT_TRUE(WideEquals(buf, u"abc"));
  EXPECT_FALSE(WideCopy(buf, 4, u"abcd"));
  EXPECT_EQ(buf[0], 0);
  std::u16string text = u"K\u00f6ln \u20ac \U0001F600";
  EXPECT_EQ(Utf8ToWide(WideToUtf8(text)), text);
  EXPECT_EQ(WideToUtf8(u"\u00e9"), "\xc3\xa9");
  EXPECT_EQ(Utf8ToWide("\xff"), u"\uFFFD");
}

// Only the shortest form of a Unicode scalar value is a character: every other sequence gives
// one replacement character a byte, so that no text decodes to a terminator, a separator or a
// half of a surrogate pair that a check of its bytes did not see.
TEST(Wide, Utf8DecodingRefusesOverlongFormsSurrogatesAndValuesPastUnicode) {
  struct Case {
    const char* legend;
    std::string_view utf8;
    std::u16string_view wide;
  } cases[] = {
      {"the edges of each length", "\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",
       u"\u007f\u0080\u07ff\u0800\uffff\U00010000\U0010FFFF"},
      {"an overlong slash", "a\xc0\xaf" "b", u"a\uFFFD\uFFFDb"},
      {"an overlong line feed", "\xc1\x8a", u"\uFFFD\uFFFD"},
      {"an overlong terminator", "\xe0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"an overlong backslash in four bytes", "\xf0\x80\x81\x9c", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"an encoded surrogate", "\xed\xa0\x80x", u"\uFFFD\uFFFD\uFFFDx"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"a sequence cut short", "\xe2\x82", u"\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(Utf8ToWide(c.utf8), c.wide);
  }
}

// A cut to a number of units keeps a character beyond U+FFFF (two units) whole or leaves it
// out; everything else is cut where asked.
TEST(Wide, CutsStepBackBeforeASurrogatePairTheyWouldSplit) {
  const std::u16string smile = u"\U0001F600";  // D83D DE00
  struct Case {
    const char* legend;
    std::u16string text;
    size_t maxUnits;
    size_t kept;
  } cases[] = {
      {"fits", u"abc", 5, 3},
      {"fits exactly", u"abc", 3, 3},
      {"plain letters cut", u"abcdef", 4, 4},
      {"the cut between the pair's units", u"ab" + smile + u"cd", 3, 2},
      {"the cut right after the pair", u"ab" + smile + u"cd", 4, 4},
      {"the cut right before the pair", u"ab" + smile + u"cd", 2, 2},
      {"a pair that just fits", u"ab" + smile, 4, 4},
      {"two pairs, the second split", smile + smile, 3, 2},
      {"only a pair, split", smile, 1, 0},
      {"nothing kept", u"abc", 0, 0},
      {"a lone high surrogate at the cut stays", std::u16string(u"ab\xD83D" u"c"), 3, 3},
      {"a lone low surrogate after the cut", std::u16string(u"ab\xDE00" u"c"), 2, 2},
      {"a low surrogate before the cut", std::u16string(u"a\xDE00\xDE00" u"c"), 2, 2},
      {"36 letters, an emoji, two letters in 37", std::u16string(36, u'w') + smile + u"ab", 37,
       36},
      {"35 letters, an emoji, two letters in 37", std::u16string(35, u'w') + smile + u"ab", 37,
       37},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(WholeCharacterUnits(c.text, c.maxUnits), c.kept);
  }
}

// A fixed buffer ends inside itself: its last unit is 0 afterwards, and a text that filled
// it loses a pair that unit would have halved; every other unit stays as stored.
TEST(Wide, EndInsideTerminatesAFullBufferBeforeAPairItWouldSplit) {
  struct Case {
    const char* legend;
    std::u16string units;  // the buffer's 6 units as stored
    std::u16string after;  // its 6 units afterwards
  } cases[] = {
      {"terminated inside", std::u16string(u"ab\0d\xD83D\xDE00", 6),
       std::u16string(u"ab\0d\xD83D\0", 6)},
      {"terminated inside, a pair behind", std::u16string(u"abc\0\xD83D\xDE00", 6),
       std::u16string(u"abc\0\xD83D\0", 6)},
      {"full of letters: cut at the last unit", u"abcdef", std::u16string(u"abcde\0", 6)},
      {"a pair in the last two units", u"abcd\U0001F600", std::u16string(u"abcd\0\0", 6)},
      {"a pair before the last unit", u"abc\U0001F600f", std::u16string(u"abc\U0001F600\0", 6)},
      {"a lone high surrogate before the last unit", u"abcd\xD83Dx",
       std::u16string(u"abcd\xD83D\0", 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ASSERT_EQ(c.units.size(), 6u);
    ASSERT_EQ(c.after.size(), 6u);
    WChar buffer[6];
    std::copy(c.units.begin(), c.units.end(), buffer);
    EndInside(buffer, 6);
    EXPECT_EQ(std::u16string(buffer, 6), c.after);
  }
}

}  // namespace
}  // namespace vm
