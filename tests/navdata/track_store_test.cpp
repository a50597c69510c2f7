#include "navdata/track_store.h"

#include <gtest/gtest.h>

#include <string>

#include "core/file_pickers.h"
#include "platform/wide.h"

namespace vm {
namespace {

TEST(AppendExtensionTest, OnlyANameEndingInItsOnlyPointIsCompleted) {
  struct Case {
    const char16_t* name;
    const char16_t* extension;
    const char16_t* expected;
  } cases[] = {
      {u"trip.", u"trk", u"trip.trk"},
      {u"\\My Documents\\alps.", u"map", u"\\My Documents\\alps.map"},
      {u"trip", u"trk", u"trip"},                      // no point
      {u"trip.trk", u"trk", u"trip.trk"},              // already has one
      {u"a.b.", u"way", u"a.b."},                      // the first point is not the last unit
      {u"\\dir.x\\trip.", u"trk", u"\\dir.x\\trip."},  // likewise, a point in a folder name
      {u"", u"trk", u""},                              // empty
      {u"ab.", u"trk", u"ab."},                        // no longer than the extension
      {u"abc.", u"trk", u"abc.trk"},                   // one unit longer
      {u"trip.\r", u"trk", u"trip.trk"},               // the length stops at a carriage return
  };
  for (const Case& c : cases) {
    WChar name[100] = {};
    ASSERT_TRUE(WideCopy(name, 100, c.name));
    AppendExtension(name, c.extension);
    EXPECT_TRUE(WideEquals(name, c.expected)) << WideToUtf8(c.name) << " gave " << WideToUtf8(name);
  }
}

TEST(AppendExtensionTest, ANameWhoseBufferHasNoRoomIsLeftAsItIs) {
  // "ab." + "x" + terminator needs 5 units.
  WChar exact[5] = {u'a', u'b', u'.', 0, u'#'};
  AppendExtension(exact, u"x");
  EXPECT_TRUE(WideEquals(exact, u"ab.x"));

  WChar tight[4] = {u'a', u'b', u'.', 0};
  AppendExtension(tight, u"x");
  EXPECT_TRUE(WideEquals(tight, u"ab."));
  EXPECT_EQ(tight[3], 0);
}

}  // namespace
}  // namespace vm
