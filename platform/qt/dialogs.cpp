// Modal dialogs built from the dialog templates, and their controls.
//
// An open dialog is known by a number (its DialogHandle) in a registry that only the
// user-interface thread reads and writes; a handle whose dialog has closed finds nothing, so
// late calls (a position update arriving after the Positions dialog closed) do nothing.
// Control calls from other threads are queued to the user-interface thread; the getters wait
// for their answer there (see qt_ui.h for why that cannot deadlock).
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <QtCore/QAbstractListModel>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>

#include "platform/qt/icons.h"
#include "platform/qt/map_window.h"
#include "platform/qt/qt_ui.h"
#include "platform/qt/qt_text.h"

namespace vm {

namespace {

// The id of a control nobody addresses (a label, a group box), as the templates give it.
constexpr int UNADDRESSED = -1;

// Dialog units are roughly pixels of a 240-pixel-wide screen; the window is twice as wide.
constexpr double DIALOG_SCALE = 2.0;

const char* const CONTROL_PROPERTY = "vellomapControl";

// The close box and the Escape key both arrive as reject(): handed to the dialog's
// procedure as the cancel command instead of closing the dialog by themselves. Return
// presses the default button (QDialog's own handling), a focused button before it.
//
// A dialog opens over the main window, centred on it; the window it covers is `over`.
class TemplateDialog final : public QDialog {
 public:
  TemplateDialog(QWidget* over, std::function<void()> cancelled)
      : QDialog(over), over_(over), cancelled_(std::move(cancelled)) {}
  void reject() override { cancelled_(); }

 protected:
  void showEvent(QShowEvent* event) override {
    QDialog::showEvent(event);
    CentreOverWindow();
  }

 private:
  // Centred on the main window, its frame if the window system gives it one; the frame is
  // only known once the dialog shows.
  void CentreOverWindow() {
    if (!over_) return;
    QRect frame = frameGeometry();
    frame.moveCenter(over_->geometry().center());
    move(frame.topLeft());
  }

  QPointer<QWidget> over_;
  std::function<void()> cancelled_;
};

// The scale from dialog units to pixels: DIALOG_SCALE, less when the dialog would not fit
// `room` (the main window, or the screen without one), so that a dialog never covers more
// than the window it belongs to.
double ScaleFor(const DialogTemplate& t, QSize room) {
  double scale = DIALOG_SCALE;
  if (room.isEmpty()) return scale;
  if (t.width > 0) scale = std::min(scale, double(room.width()) / t.width);
  if (t.height > 0) scale = std::min(scale, double(room.height()) / t.height);
  return scale;
}

// The room a dialog has over `window`: its client area, less the frame the dialog will get
// around its own (taken to be the window's, which the window system has already drawn).
QSize RoomFor(const QWidget* window) {
  if (window != nullptr) {
    QSize frame = window->frameGeometry().size() - window->geometry().size();
    frame = frame.expandedTo(QSize(0, 0));
    QSize room = window->size() - frame;
    // Nor more than the screen, frame included, which a window larger than it does not fit.
    if (QScreen* screen = window->screen())
      room = room.boundedTo(screen->availableGeometry().size() - frame);
    return room;
  }
  if (QScreen* screen = QGuiApplication::primaryScreen()) return screen->availableGeometry().size();
  return {};
}

// A button's text as the user reads it: without the mnemonic marks ("&Ok" is "Ok").
QString ButtonLabel(const ControlTemplate& c) {
  QString label = QStringOf(c.text);
  label.remove(QLatin1Char('&'));
  return label.trimmed();
}

// The button that Return presses: the one that acts as OK (id IDOK, or labelled "Ok",
// whatever its id), otherwise the dialog's first button; none in a dialog without buttons,
// where Return does nothing.
int DefaultButtonOf(const DialogTemplate& t) {
  int first = UNADDRESSED;
  for (const ControlTemplate& c : t.controls) {
    if (c.kind != ControlKind::Button || c.id == UNADDRESSED) continue;
    if (c.id == IDOK || ButtonLabel(c).compare(QStringLiteral("OK"), Qt::CaseInsensitive) == 0)
      return c.id;
    if (first == UNADDRESSED) first = c.id;
  }
  return first;
}

QRect Scaled(Rect r, double scale) {
  int left = int(std::lround(r.left * scale)), top = int(std::lround(r.top * scale));
  int right = int(std::lround(r.right * scale)), bottom = int(std::lround(r.bottom * scale));
  return QRect(left, top, std::max(right - left, 1), std::max(bottom - top, 1));
}

// The entries of a list box. The view asks only for the rows it shows and, with uniform item
// sizes, measures one row for all: 100,000 lines open as fast as ten.
class ListModel final : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return QVariant();
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return QVariant();
    return rows_[static_cast<size_t>(index.row())];
  }

  void Reset(std::vector<QString> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
  }
  void Append(QString row) {
    const int at = rowCount();
    beginInsertRows(QModelIndex(), at, at);
    rows_.push_back(std::move(row));
    endInsertRows();
  }
  void Remove(int row) {
    if (row < 0 || row >= rowCount()) return;
    beginRemoveRows(QModelIndex(), row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
  }

 private:
  std::vector<QString> rows_;
};

// A list box's view and its entries, or nulls for another control.
struct ListBox {
  QListView* view = nullptr;
  ListModel* model = nullptr;
  explicit operator bool() const { return view != nullptr && model != nullptr; }
};

ListBox ListBoxOf(QWidget* w) {
  ListBox list;
  list.view = qobject_cast<QListView*>(w);
  if (list.view) list.model = dynamic_cast<ListModel*>(list.view->model());
  return list;
}

// The selected row, -1 for none.
int SelectedRow(const ListBox& list) {
  const QModelIndexList selected = list.view->selectionModel()->selectedIndexes();
  return selected.isEmpty() ? -1 : selected.first().row();
}

QWidget* MakeControl(const ControlTemplate& c, QWidget* parent, QRect area,
                     const IconSource& icons) {
  QString text = QStringOf(c.text);
  switch (c.kind) {
    case ControlKind::Label: {
      auto* label = new QLabel(text, parent);
      label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      return label;
    }
    case ControlKind::Edit:
    case ControlKind::ReadOnlyEdit: {
      auto* edit = new QLineEdit(text, parent);
      edit->setReadOnly(c.kind == ControlKind::ReadOnlyEdit);
      return edit;
    }
    case ControlKind::ComboBox:
      return new QComboBox(parent);
    case ControlKind::ListBox: {
      auto* list = new QListView(parent);
      list->setModel(new ListModel(list));
      list->setUniformItemSizes(true);
      list->setSelectionMode(QAbstractItemView::SingleSelection);
      list->setEditTriggers(QAbstractItemView::NoEditTriggers);
      return list;
    }
    case ControlKind::CheckBox:
      return new QCheckBox(text, parent);
    case ControlKind::Button: {
      // Return presses the focused button, or the dialog's default one; either way the
      // press reaches the procedure as the button's command, like a tap.
      auto* button = new QPushButton(text, parent);
      button->setAutoDefault(true);
      button->setDefault(false);
      return button;
    }
    case ControlKind::GroupBox:
      return new QGroupBox(text, parent);
    case ControlKind::Icon: {
      auto* icon = new QLabel(parent);
      QImage image = QImageOfIcon(icons ? icons(IconResourceOf(c)) : nullptr);
      if (!image.isNull())
        icon->setPixmap(QPixmap::fromImage(
            image.scaled(area.size(), Qt::KeepAspectRatio, Qt::FastTransformation)));
      return icon;
    }
  }
  return new QWidget(parent);
}

}  // namespace

struct OpenDialog {
  QPointer<TemplateDialog> dialog;
  std::map<int, QWidget*> controls;  // by control id; labels nobody addresses are left out
  DialogProc proc;
  bool ended = false;
  int result = 0;
};

std::shared_ptr<OpenDialog> QtUi::FindDialog(DialogHandle dialog) const {
  auto found = dialogs_.find(dialog);
  return found == dialogs_.end() ? nullptr : found->second;
}

QWidget* QtUi::DialogControl(DialogHandle dialog, int id) const {
  std::shared_ptr<OpenDialog> open = FindDialog(dialog);
  if (!open || open->ended) return nullptr;
  auto found = open->controls.find(id);
  return found == open->controls.end() ? nullptr : found->second;
}

int QtUi::DialogBox(int templateId, DialogProc proc) {
  if (!IsUiThread()) return CallOnUi([this, templateId, proc] { return DialogBox(templateId, proc); }, -1);
  const DialogTemplate* t = resources_.dialogs ? resources_.dialogs(templateId) : nullptr;
  if (t == nullptr || !proc) return -1;

  DialogHandle handle = nextDialog_++;
  auto open = std::make_shared<OpenDialog>();
  open->proc = std::move(proc);
  double scale = ScaleFor(*t, RoomFor(window_));
  const int defaultButton = DefaultButtonOf(*t);
  auto* dialog = new TemplateDialog(window_, [this, handle] { DialogCancelled(handle); });
  open->dialog = dialog;
  dialog->setWindowTitle(QStringOf(t->caption));
  dialog->setModal(true);
  dialog->setFixedSize(int(std::lround(t->width * scale)), int(std::lround(t->height * scale)));
  // Group boxes first, so that the controls inside them lie on top.
  for (bool groups : {true, false}) {
    for (const ControlTemplate& c : t->controls) {
      if ((c.kind == ControlKind::GroupBox) != groups) continue;
      QRect area = Scaled(c.rect, scale);
      QWidget* w = MakeControl(c, dialog, area, resources_.icons);
      w->setProperty(CONTROL_PROPERTY, c.id);
      // A combo box's template height includes its drop-down list; the box is one line.
      if (c.kind == ControlKind::ComboBox) area.setHeight(w->sizeHint().height());
      w->setGeometry(area);
      if (c.id != UNADDRESSED) open->controls.emplace(c.id, w);
      if (auto* button = qobject_cast<QPushButton*>(w)) {
        int id = c.id;
        QObject::connect(button, &QPushButton::clicked, dialog,
                         [this, handle, id] { DialogButton(handle, id); });
        if (id == defaultButton) button->setDefault(true);
      }
      // A user's choice in a combo box (the current entry too), never the program's own.
      if (auto* combo = qobject_cast<QComboBox*>(w)) {
        int id = c.id;
        QObject::connect(combo, &QComboBox::activated, dialog,
                         [this, handle, id](int) { DialogPicked(handle, id); });
      }
    }
  }
  dialogs_[handle] = open;

  // The procedure fills the controls before the dialog shows; it may already end it.
  open->proc(handle, DialogEvent::Init, 0);
  if (!open->ended) dialog->exec();
  int result = open->result;
  open->ended = true;
  dialogs_.erase(handle);
  delete open->dialog.data();  // null when it went with its owner window meanwhile
  return result;
}

void QtUi::DialogButton(DialogHandle dialog, int id) {
  std::shared_ptr<OpenDialog> open = FindDialog(dialog);
  if (!open || open->ended) return;
  open->proc(dialog, DialogEvent::Command, id);
}

void QtUi::DialogPicked(DialogHandle dialog, int id) {
  std::shared_ptr<OpenDialog> open = FindDialog(dialog);
  if (!open || open->ended) return;
  open->proc(dialog, DialogEvent::Picked, id);
}

void QtUi::DialogCancelled(DialogHandle dialog) {
  std::shared_ptr<OpenDialog> open = FindDialog(dialog);
  if (!open || open->ended) return;
  bool handled = open->proc(dialog, DialogEvent::Command, IDCANCEL);
  // A procedure that ignores the cancel command still lets the user close its dialog.
  if (!handled) EndDialogNow(dialog, IDCANCEL);
}

void QtUi::EndDialog(DialogHandle dialog, int result) {
  RunOnUi([this, dialog, result] { EndDialogNow(dialog, result); });
}

void QtUi::EndDialogNow(DialogHandle dialog, int result) {
  std::shared_ptr<OpenDialog> open = FindDialog(dialog);
  if (!open || open->ended) return;
  open->ended = true;
  open->result = result;
  if (open->dialog) open->dialog->done(result);
}

// ---- controls ----

template <class Work>
void QtUi::UpdateControl(DialogHandle dialog, int id, Work work) {
  RunOnUi([this, dialog, id, work] {
    if (QWidget* w = DialogControl(dialog, id)) work(w);
  });
}

template <class R, class Work>
R QtUi::QueryControl(DialogHandle dialog, int id, R fallback, Work work) {
  return CallOnUi(
      [this, dialog, id, fallback, work] {
        QWidget* w = DialogControl(dialog, id);
        return w ? work(w) : fallback;
      },
      fallback);
}

void QtUi::SetItemText(DialogHandle dialog, int id, const WChar* text) {
  QString t = QStringOf(text);
  UpdateControl(dialog, id, [t](QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w))
      label->setText(t);
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
      edit->setText(t);
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
      button->setText(t);
    else if (auto* group = qobject_cast<QGroupBox*>(w))
      group->setTitle(t);
    else if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->isEditable())
      combo->setEditText(t);
  });
}

int QtUi::GetItemText(DialogHandle dialog, int id, WChar* buffer, int capacity) {
  if (buffer == nullptr || capacity < 1) return 0;
  buffer[0] = 0;
  std::u16string text = QueryControl(dialog, id, std::u16string(), [](QWidget* w) {
    QString t;
    if (auto* label = qobject_cast<QLabel*>(w))
      t = label->text();
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
      t = edit->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
      t = button->text();
    else if (auto* group = qobject_cast<QGroupBox*>(w))
      t = group->title();
    else if (auto* combo = qobject_cast<QComboBox*>(w))
      t = combo->currentText();
    else if (ListBox list = ListBoxOf(w); list && list.view->currentIndex().isValid())
      t = list.view->currentIndex().data().toString();
    return t.toStdU16String();
  });
  size_t units = WholeCharacterUnits(text, static_cast<size_t>(capacity - 1));
  std::copy_n(text.begin(), units, buffer);
  buffer[units] = 0;
  return static_cast<int>(units);
}

void QtUi::ComboReset(DialogHandle dialog, int id) {
  UpdateControl(dialog, id, [](QWidget* w) {
    if (auto* combo = qobject_cast<QComboBox*>(w)) combo->clear();
  });
}

void QtUi::ComboAdd(DialogHandle dialog, int id, const WChar* text) {
  QString t = QStringOf(text);
  UpdateControl(dialog, id, [t](QWidget* w) {
    if (auto* combo = qobject_cast<QComboBox*>(w)) combo->addItem(t);
  });
}

void QtUi::ComboSetSelection(DialogHandle dialog, int id, int index) {
  UpdateControl(dialog, id, [index](QWidget* w) {
    auto* combo = qobject_cast<QComboBox*>(w);
    if (!combo) return;
    // An index outside the list selects nothing.
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
  });
}

int QtUi::ComboGetSelection(DialogHandle dialog, int id) {
  return QueryControl(dialog, id, -1, [](QWidget* w) {
    auto* combo = qobject_cast<QComboBox*>(w);
    return combo ? combo->currentIndex() : -1;
  });
}

void QtUi::ListReset(DialogHandle dialog, int id) {
  UpdateControl(dialog, id, [](QWidget* w) {
    if (ListBox list = ListBoxOf(w)) list.model->Reset({});
  });
}

void QtUi::ListAdd(DialogHandle dialog, int id, const WChar* text) {
  QString t = QStringOf(text);
  UpdateControl(dialog, id, [t](QWidget* w) {
    if (ListBox list = ListBoxOf(w)) list.model->Append(t);
  });
}

void QtUi::ListSetItems(DialogHandle dialog, int id, std::vector<std::u16string> items) {
  auto shared = std::make_shared<std::vector<std::u16string>>(std::move(items));
  UpdateControl(dialog, id, [shared](QWidget* w) {
    ListBox list = ListBoxOf(w);
    if (!list) return;
    std::vector<QString> rows;
    rows.reserve(shared->size());
    for (const std::u16string& item : *shared) rows.push_back(QString::fromStdU16String(item));
    list.model->Reset(std::move(rows));
  });
}

void QtUi::ListRemove(DialogHandle dialog, int id, int index) {
  UpdateControl(dialog, id, [index](QWidget* w) {
    ListBox list = ListBoxOf(w);
    if (!list) return;
    // The entry removed with the selection leaves none, as a list box always has: the next
    // entry is not chosen in its place, so that a second "Delete" deletes nothing unasked.
    const bool wasSelected = SelectedRow(list) == index;
    list.model->Remove(index);
    if (wasSelected) {
      list.view->selectionModel()->clearSelection();
      list.view->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
  });
}

void QtUi::ListSetSelection(DialogHandle dialog, int id, int index) {
  UpdateControl(dialog, id, [index](QWidget* w) {
    ListBox list = ListBoxOf(w);
    if (!list) return;
    if (index >= 0 && index < list.model->rowCount()) {
      const QModelIndex row = list.model->index(index);
      list.view->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
      list.view->scrollTo(row);
    } else {
      list.view->selectionModel()->clearSelection();
      list.view->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
  });
}

int QtUi::ListGetSelection(DialogHandle dialog, int id) {
  return QueryControl(dialog, id, -1, [](QWidget* w) {
    ListBox list = ListBoxOf(w);
    return list ? SelectedRow(list) : -1;
  });
}

int QtUi::ListCount(DialogHandle dialog, int id) {
  return QueryControl(dialog, id, 0, [](QWidget* w) {
    ListBox list = ListBoxOf(w);
    return list ? list.model->rowCount() : 0;
  });
}

void QtUi::SetCheck(DialogHandle dialog, int id, bool checked) {
  UpdateControl(dialog, id, [checked](QWidget* w) {
    if (auto* box = qobject_cast<QCheckBox*>(w)) box->setChecked(checked);
  });
}

bool QtUi::GetCheck(DialogHandle dialog, int id) {
  return QueryControl(dialog, id, false, [](QWidget* w) {
    auto* box = qobject_cast<QCheckBox*>(w);
    return box != nullptr && box->isChecked();
  });
}

void QtUi::EnableItem(DialogHandle dialog, int id, bool enabled) {
  UpdateControl(dialog, id, [enabled](QWidget* w) { w->setEnabled(enabled); });
}

}  // namespace vm
