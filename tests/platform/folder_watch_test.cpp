// The folder watch on real folders: quiet until a file is made, written in place, renamed or
// removed; a folder that is not there, and a watched folder removed, leave nothing watched.
#include "platform/folder_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace vm {
namespace {

TEST(FolderWatch, TellsEachKindOfChangeOnceAndNothingElse) {
  test::TempStore store;
  const std::string a = store.Path("a"), b = store.Path("b");
  std::filesystem::create_directories(a);
  std::filesystem::create_directories(b);
  // Made before the watch starts, so the quiet check below also shows that a file already there is
  // not reported as a change.
  std::ofstream(a + "/x.map") << "x";
  FolderWatch watch;
  ASSERT_TRUE(watch.WatchOnly({a, b}));
  EXPECT_EQ(watch.Folders(), (std::vector<std::string>{a, b}));
  EXPECT_FALSE(watch.TakeChanges());

  // The steps build on each other and must keep this order: the first makes b/y.map, which the
  // third moves over a/x.map, and the last removes that file.
  struct Step {
    const char* legend;
    void (*act)(const std::string& a, const std::string& b);
  } steps[] = {
      {"made", [](const std::string&, const std::string& b) { std::ofstream(b + "/y.map") << "y"; }},
      {"written in place",
       [](const std::string& a, const std::string&) {
         // Opening with in and out together neither truncates nor creates the file, so only its
         // one byte is overwritten.
         std::ofstream(a + "/x.map", std::ios::in | std::ios::out) << "z";
       }},
      {"renamed over",
       [](const std::string& a, const std::string& b) {
         // This touches both watched folders at once, yet must be told as a single change.
         std::filesystem::rename(b + "/y.map", a + "/x.map");
       }},
      {"stamp set",
       [](const std::string& a, const std::string&) {
         std::filesystem::last_write_time(
             a + "/x.map", std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
       }},
      {"removed", [](const std::string& a, const std::string&) { std::filesystem::remove(a + "/x.map"); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.legend);
    step.act(a, b);
    EXPECT_TRUE(watch.TakeChanges());
    EXPECT_FALSE(watch.TakeChanges()) << "told once";
  }
  // A file elsewhere is no change of these folders.
  std::ofstream(store.Path("other.txt")) << "o";
  // The file lies in the parent of a and b, which is not itself watched.
  EXPECT_FALSE(watch.TakeChanges());

  std::filesystem::remove_all(b);
  EXPECT_TRUE(watch.TakeChanges());
  // Folder a still exists here, but losing b drops it from the watch too.
  EXPECT_TRUE(watch.Folders().empty()) << "a watched folder gone ends the watch";
  EXPECT_TRUE(watch.TakeChanges()) << "nothing watched: anything may have changed";
}

TEST(FolderWatch, AFolderThatIsNotThereWatchesNothing) {
  test::TempStore store;
  FolderWatch watch;
  // One missing folder fails the whole call: the store root exists, yet it is not watched either.
  EXPECT_FALSE(watch.WatchOnly({store.root(), store.Path("missing")}));
  EXPECT_TRUE(watch.Folders().empty());
  EXPECT_TRUE(watch.TakeChanges());
  EXPECT_FALSE(watch.WatchOnly({}));
  EXPECT_TRUE(watch.TakeChanges());
}

}  // namespace
}  // namespace vm
