// vellomap-import run as a user runs it on a folder of scans: what it prints for each picture,
// the files it makes, and its exit status (0 all made, 1 any picture failed, 2 a wrong
// command line).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/test_support.h"

namespace vm::test {
namespace {

namespace fs = std::filesystem;

// A status of -1 means the tool gave no exit code of its own: the pipe could not be opened, or the
// process did not exit normally. A real exit code is 0 to 255, so the two cannot be confused.
struct ToolRun {
  int status = -1;
  std::string output;  // standard output and error together
};

// The command goes through the shell, which splits the arguments at spaces, so paths passed here
// must contain none. The 2>&1 folds standard error into the pipe, which would otherwise carry
// standard output alone.
ToolRun RunImport(const std::string& arguments) {
  ToolRun run;
  const std::string command = std::string(VELLOMAP_IMPORT_TOOL) + " " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 512> buffer;
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) run.output += buffer.data();
  // pclose waits for the process to end and returns a wait status, not the exit code; an exit with
  // 1 has to be unpacked by WEXITSTATUS.
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// A failed ASSERT in a helper returns from the helper only; the calling test is marked failed but
// runs on.
void RunTool(const std::string& command) {
  ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

TEST(ImportToolTest, AFolderOfScansIntoAnotherFolder) {
  TempStore store;
  fs::create_directory(store.Path("scans"));
  fs::create_directory(store.Path("maps"));
  // 5000 m across 200 columns and 2500 m down 100 rows give square pixels of 25 m.
  RunTool(
      "gdal_create -of GTiff -outsize 200 100 -bands 3 -burn 9 -a_srs EPSG:32756 -a_ullr "
      "330000 6255000 335000 6252500 " +
      store.Path("scans/survey.tif"));
  RunTool(
      "convert -size 64x48 xc:white -fill blue -draw 'rectangle 4,4 20,20' -depth 8 "
      "PNG24:" +
      store.Path("scans/sketch.png"));
  const ToolRun run = RunImport(store.Path("scans/survey.tif") + " " +
                                store.Path("scans/sketch.png") + " --out " + store.Path("maps"));
  EXPECT_EQ(run.status, 0) << run.output;
  // The whole output is compared, so the order of the pictures counts and one stray warning line
  // fails the test.
  EXPECT_EQ(run.output,
            store.Path("maps/survey.bmp") + ": 200 x 100, 1 colour\n" +
                store.Path("maps/survey.map") +
                ": calibrated from WGS 84 / UTM zone 56S, a transform; the corners and the centre "
                "are placed within 0.0 pixels\n" +
                store.Path("maps/sketch.bmp") + ": 64 x 48, 2 colours\n" +
                store.Path("maps/sketch.bmp") + ": no georeference; calibrate it by tapping\n");
  EXPECT_EQ(fs::file_size(store.Path("maps/survey.map")), 456u);
  EXPECT_TRUE(fs::exists(store.Path("maps/sketch.bmp")));
  EXPECT_FALSE(fs::exists(store.Path("maps/sketch.map")));
  EXPECT_FALSE(fs::exists(store.Path("scans/survey.bmp")));
}

TEST(ImportToolTest, AnyFailureGivesExitStatusOneAndNamesThePicture) {
  TempStore store;
  RunTool("gdal_create -of PNG -outsize 30 20 -bands 3 -burn 1 " + store.Path("good.png"));
  store.WriteBytes("bad.jpg", {0xFF, 0xD8, 0xFF, 0x00, 0x01});
  // The bad picture comes first, so a run that stopped at the first failure would never reach
  // good.png.
  const ToolRun run = RunImport(store.Path("bad.jpg") + " " + store.Path("good.png"));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("Cannot read the picture " + store.Path("bad.jpg")), std::string::npos)
      << run.output;
  // The others are still made.
  EXPECT_NE(run.output.find(store.Path("good.bmp") + ": 30 x 20, 1 colour\n"), std::string::npos)
      << run.output;
  EXPECT_FALSE(fs::exists(store.Path("bad.bmp")));
}

TEST(ImportToolTest, FormatsListsWhatTheInstalledGdalReads) {
  const ToolRun run = RunImport("--formats");
  EXPECT_EQ(run.status, 0);
  // The separators around the name prevent a match inside a longer one; the ", " put in front lets
  // the first name listed match too.
  for (const char* name : {"GTiff", "PNG", "JPEG", "GIF", "BMP", "MAP"})
    EXPECT_NE((", " + run.output).find(std::string(", ") + name + ","), std::string::npos)
        << name << " in " << run.output;
}

TEST(ImportToolTest, AWrongCommandLineGivesTheUsage) {
  for (const char* arguments : {"", "--frobnicate x.png"}) {
    const ToolRun run = RunImport(arguments);
    EXPECT_EQ(run.status, 2) << arguments;
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(run.output.rfind("usage: vellomap-import PICTURE... [--out DIR]\n", 0), 0u)
        << run.output;
  }
}

}  // namespace
}  // namespace vm::test
