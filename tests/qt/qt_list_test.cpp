// The list boxes of the real Qt backend with the lists users collect: a day's track in the
// Track dialog at once, and selection, keys and removal as a short list has them.
#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <string>
#include <vector>

#include "core/state.h"
#include "navdata/track_view.h"
#include "platform/qt/qt_ui.h"
#include "resources/ids.h"
#include "tests/navdata/day_track.h"
#include "tests/qt/qt_test_support.h"
#include "tests/qt/qt_window_suite.h"
#include "tests/test_support.h"

namespace vm {
namespace {

using test::WhenModal;

// Searches the dialog's children at every depth and gives a list only when there is exactly one,
// so a dialog with no list or with two yields null, which the caller must check.
QListView* ListIn(QDialog* dialog) {
  const QList<QListView*> lists = dialog->findChildren<QListView*>();
  return lists.size() == 1 ? lists.first() : nullptr;
}

// Reads the display text from the model, so a row far outside the visible part can be read without
// scrolling to it.
QString RowText(QListView* list, int row) {
  return list->model()->index(row, 0).data().toString();
}

class QtListTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::OpenSuiteWindow(ui_, store_); }
  static void TearDownTestSuite() { test::CloseSuiteWindow(ui_, store_); }
  // The window and store live for the whole suite, but the track is global state: points and count
  // are both reset so that no test starts with another's track.
  void TearDown() override {
    g.trackPoints.clear();
    g.trackCount.store(0);
  }

  static QtUi* ui_;
  static test::TempStore* store_;
};

QtUi* QtListTest::ui_ = nullptr;
test::TempStore* QtListTest::store_ = nullptr;

// Depends on the index alone, so a test can rebuild the point of a row and format it again for
// comparison.
TrackPoint PointAt(int32_t i) {
  return test::DayTrackPoint(i, 48.0f + static_cast<float>(i) * 1e-5f, 11.5f, 10.0f, 27);
}

// The Track dialog of a day's track lists every point, each line as the list has always
// shown it, and the arrow keys, Home and End move the selection that "&Show" takes.
TEST_F(QtListTest, TheTrackDialogListsADaysTrackAndKeepsItsKeys) {
  // One point for each second of a day: 24 * 60 * 60 = 86400, so the last index, 86399, falls at
  // 23:59:59.
  constexpr int32_t POINTS = 86400;
  g.trackPoints.clear();
  for (int32_t i = 0; i < POINTS; ++i) g.trackPoints.push_back(PointAt(i));
  // The count is kept apart from the vector and must be set to match it.
  g.trackCount.store(POINTS);

  int rows = 0;
  QString first, last;
  std::vector<int> selections;
  // Set up before the dialog opens, because the calls below have to run while the dialog is up.
  WhenModal<QDialog> act([&](QDialog* dialog) {
    QListView* list = ListIn(dialog);
    if (list == nullptr) return false;
    rows = list->model()->rowCount();
    first = RowText(list, 0);
    last = RowText(list, rows - 1);
    list->setFocus(Qt::TabFocusReason);
    // This first entry is the number of selected rows; the later entries are row numbers.
    selections.push_back(static_cast<int>(list->selectionModel()->selectedIndexes().size()));
    QTest::keyClick(list, Qt::Key_Home);
    // With nothing selected, value(0) gives an invalid index whose row is -1, so a dead key shows
    // up as a wrong number in the final comparison.
    selections.push_back(list->selectionModel()->selectedIndexes().value(0).row());
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    selections.push_back(list->selectionModel()->selectedIndexes().value(0).row());
    QTest::keyClick(list, Qt::Key_End);
    selections.push_back(list->selectionModel()->selectedIndexes().value(0).row());
    // Escape closes the dialog, which lets ShowTrackDialog return.
    QTest::keyClick(dialog, Qt::Key_Escape);
    return true;
  });
  ShowTrackDialog();
  ASSERT_TRUE(act.done());
  EXPECT_EQ(rows, POINTS);
  WChar line[TRACK_LINE_UNITS];
  FormatTrackLine(line, PointAt(0), 0.0f);
  EXPECT_EQ(first.toStdU16String(), std::u16string(line));
  // The first 20 characters are date and time, 8 + 2 + 8 + 2 with the spaces; the rest of the last
  // line is not compared.
  EXPECT_EQ(last.left(20).toStdU16String(), u"01-03-27  23:59:59  ");
  EXPECT_EQ(selections, (std::vector<int>{0, 0, 2, POINTS - 1}))
      << "nothing selected at first, then Home, Down twice, End";
}

// The list calls of the procedures on a list filled at once: selection, the selected text,
// removal before and at the selection, and a refill that selects nothing.
TEST_F(QtListTest, SelectionTextAndRemovalFollowTheRows) {
  // Filled in while the dialog initialises and checked after it has closed.
  struct Seen {
    int count = 0, afterSelect = 0, afterRemoveBefore = 0, afterRemoveAt = 0, afterRefill = 0;
    std::u16string text, textAfterRemove;
    int countAfterRefill = 0;
  } seen;
  WhenModal<QDialog> closer([](QDialog* dialog) {
    QTest::keyClick(dialog, Qt::Key_Escape);
    return true;
  });
  ui_->DialogBox(DIALOG_WAYPOINTS_LIST, [&](DialogHandle d, DialogEvent event, int id) {
    if (event == DialogEvent::Init) {
      std::vector<std::u16string> names;
      for (int i = 0; i < 1000; ++i) names.push_back(u"WPT " + Utf8ToWide(std::to_string(i)));
      ui_->ListSetItems(d, IDC_WAYPOINTS_LIST, names);
      seen.count = ui_->ListCount(d, IDC_WAYPOINTS_LIST);
      ui_->ListSetSelection(d, IDC_WAYPOINTS_LIST, 500);
      seen.afterSelect = ui_->ListGetSelection(d, IDC_WAYPOINTS_LIST);
      WChar text[40];
      ui_->GetItemText(d, IDC_WAYPOINTS_LIST, text, 40);
      seen.text = text;
      // Row 10 lies before the selected row 500, so the selection becomes 499 while its text stays
      // "WPT 500".
      ui_->ListRemove(d, IDC_WAYPOINTS_LIST, 10);
      seen.afterRemoveBefore = ui_->ListGetSelection(d, IDC_WAYPOINTS_LIST);
      ui_->GetItemText(d, IDC_WAYPOINTS_LIST, text, 40);
      seen.textAfterRemove = text;
      // Removes the selected row itself, 499 by now; no neighbour takes over the selection, which
      // reads -1.
      ui_->ListRemove(d, IDC_WAYPOINTS_LIST, seen.afterRemoveBefore);
      seen.afterRemoveAt = ui_->ListGetSelection(d, IDC_WAYPOINTS_LIST);
      ui_->ListSetItems(d, IDC_WAYPOINTS_LIST, {u"A", u"B"});
      seen.afterRefill = ui_->ListGetSelection(d, IDC_WAYPOINTS_LIST);
      seen.countAfterRefill = ui_->ListCount(d, IDC_WAYPOINTS_LIST);
      return true;
    }
    // The Escape sent by the closer arrives here as IDCANCEL, and EndDialog then ends the box.
    if (id == IDCANCEL) ui_->EndDialog(d, IDCANCEL);
    return true;
  });
  ASSERT_TRUE(closer.done());
  EXPECT_EQ(seen.count, 1000);
  EXPECT_EQ(seen.afterSelect, 500);
  EXPECT_EQ(seen.text, u"WPT 500");
  EXPECT_EQ(seen.afterRemoveBefore, 499) << "the selected row moves up with its entry";
  EXPECT_EQ(seen.textAfterRemove, u"WPT 500");
  EXPECT_EQ(seen.afterRemoveAt, -1);
  EXPECT_EQ(seen.afterRefill, -1);
  EXPECT_EQ(seen.countAfterRefill, 2);
}

}  // namespace
}  // namespace vm
