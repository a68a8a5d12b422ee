#include "controls/table/ConditionPopupCellBRV.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QWheelEvent>

#include <algorithm>

#include "controls/table/ConditionTableBRV.h"
#include "core/Dictionary.h"

namespace {

// Puts the configuring flag back when a rebuild ends, also through an exception.
class ConfiguringScope {
 public:
  explicit ConfiguringScope(bool& flag) : mFlag(flag) { mFlag = true; }
  ~ConfiguringScope() { mFlag = false; }
  ConfiguringScope(const ConfiguringScope&) = delete;
  ConfiguringScope& operator=(const ConfiguringScope&) = delete;

 private:
  bool& mFlag;
};

// The popup is read by what it chooses, as a field by its label: the owner's name for it, or its
// column's; in a tree every row has the column, and its item says whose ("Type of port").
QString PopupName(const ConditionTableBRV* table, int row, int column, const QString& identifier) {
  const auto& named = table->ConditionEvents.PopupName;
  const QString name = named ? named(row, identifier) : QString();
  if (!name.isEmpty()) return name;
  const QString header = table->ColumnHeaderAt(column);
  if (table->AllowExpandableRows && !header.isEmpty()) {
    int item = -1;
    for (int c = 0; c < table->ColumnCount() && item < 0; ++c)
      if (table->ColumnVisibleAt(c)) item = c;
    const QString whose = item >= 0 && item != column ? table->CellTextAt(row, item) : QString();
    if (!whose.isEmpty()) return header + QStringLiteral(" of ") + whose;
  }
  return header;
}

}  // namespace

ConditionPopupCellBRV::ConditionPopupCellBRV(QWidget* parent) : ContainerBRV(parent) {
  setObjectName(QStringLiteral("ConditionPopupCellBRV"));
  setProperty(ConditionTableBRV::kReuseKeyProperty, ConditionTableBRV::kPopupCellReuseKey);
  resize(180, 28);
  setAttribute(Qt::WA_TranslucentBackground, true);
  setAutoFillBackground(false);
  setFocusPolicy(Qt::NoFocus);
  mPopValue = new QComboBox(this);
  mPopValue->setObjectName(QStringLiteral("popValue"));
  mPopValue->setGeometry(2, 3, 176, 22);
  mPopValue->setFocusPolicy(Qt::StrongFocus);
  mPopValue->installEventFilter(this);
  connect(mPopValue, &QComboBox::currentIndexChanged, this, [this](int index) { popValue_SelectionChanged(index); });
}

ConditionPopupCellBRV::~ConditionPopupCellBRV() = default;

ConditionTableBRV* ConditionPopupCellBRV::Owner() const { return mOwner.data(); }

void ConditionPopupCellBRV::Configure(ConditionTableBRV* table, int row, const QString& columnIdentifier, QMenu* menu) {
  if (!table || row < 0 || row >= table->RowCount()) return;
  mOwner = table;
  mColumnIdentifier = columnIdentifier;
  mOriginalRowTag = table->RowTagAt(row);
  mCaption.clear();
  const int c = table->ColumnForIdentifier(columnIdentifier);
  if (c >= 0) mCaption = table->CellTextAt(row, c);
  if (c >= 0 && mPopValue) Rename(PopupName(table, row, c, columnIdentifier));
  Describe(table, row);
  mPreparedMenu = menu;
  if (mPopupOpened) UseMenu(menu);
}

// Each naming tells a reader of a new name: only a name that changed is given. The list it opens
// takes the keys, and a reader hears the list: it has the popup's name.
void ConditionPopupCellBRV::Rename(const QString& name) {
  if (mPopValue->accessibleName() == name) return;
  mPopValue->setAccessibleName(name);
  if (QAbstractItemView* list = mPopValue->view()) list->setAccessibleName(name);
}

void ConditionPopupCellBRV::UseMenu(QMenu* menu) {
  mPreparedMenu = menu;
  if (!mPopupOpened) return;
  ConfiguringScope configuring(mConfiguring);
  ++mRevision;
  mPopValue->clear();
  int selected = -1;
  bool anyEnabled = false;
  if (menu) {
    for (QAction* child : menu->actions()) {
      if (!child->isVisible()) continue;
      if (child->text() == QLatin1String("-") || child->isSeparator()) {
        mPopValue->insertSeparator(mPopValue->count());
        continue;
      }
      Dictionary tag;
      tag.SetValue(QStringLiteral("revision"), mRevision);
      tag.SetValue(QStringLiteral("choice"), QVariant::fromValue(QPointer<QAction>(child)));
      mPopValue->addItem(child->icon(), child->text(), tag.ToVariant());
      const int index = mPopValue->count() - 1;
      if (auto* model = qobject_cast<QStandardItemModel*>(mPopValue->model()))
        if (QStandardItem* item = model->item(index)) item->setEnabled(child->isEnabled());
      anyEnabled = anyEnabled || child->isEnabled();
      if (child->isChecked()) selected = index;
    }
  }
  if (selected < 0) {
    mPopValue->addItem(mCaption.isEmpty() ? QString::fromUtf8(kPlaceholderText) : mCaption);
    selected = mPopValue->count() - 1;
  }
  mPopValue->setCurrentIndex(selected);
  mPopValue->setEnabled(anyEnabled);
}

void ConditionPopupCellBRV::RefreshChoices() {
  if (!mPopupOpened || mConfiguring) return;
  // Never under an open list: the pick it is about to report would name a row rebuilt away.
  if (mPopValue->view() && mPopValue->view()->isVisible()) return;
  ConditionTableBRV* table = mOwner.data();
  if (!table) return;
  const int r = table->RowForContainer(this);
  if (r < 0 || r >= table->RowCount()) return;
  table->SetSelectedRowIndex(r);
  QMenu* menu = table->MenuForPopupCell(r, mColumnIdentifier);
  mOriginalRowTag = table->RowTagAt(r);
  mCaption.clear();
  const int c = table->ColumnForIdentifier(mColumnIdentifier);
  if (c >= 0) mCaption = table->CellTextAt(r, c);
  // The row's item may have been renamed since the popup was placed.
  if (c >= 0) Rename(PopupName(table, r, c, mColumnIdentifier));
  Describe(table, r);
  UseMenu(menu);
}

void ConditionPopupCellBRV::CommitChoice(int index) {
  if (mConfiguring || index < 0 || index >= mPopValue->count()) return;
  ConditionTableBRV* table = mOwner.data();
  if (!table) return;
  const QVariant data = mPopValue->itemData(index);
  if (!Dictionary::IsDictionary(data)) return;
  const Dictionary tag = data.value<Dictionary>();
  if (!tag.HasKey(QStringLiteral("revision")) || !tag.HasKey(QStringLiteral("choice"))) return;
  if (tag.Value(QStringLiteral("revision")).toLongLong() != mRevision) return;
  QAction* choice = tag.Value(QStringLiteral("choice")).value<QPointer<QAction>>().data();
  if (!choice || !choice->isEnabled()) return;
  QPointer<ConditionPopupCellBRV> self(this);
  table->CommitPopupChoice(this, mColumnIdentifier, choice, mOriginalRowTag);
  // The choice may have changed what it acts on (a value emptied): the reader hears it here,
  // where the keys are.
  if (self && mOwner == table) Describe(table, table->RowForContainer(this));
}

void ConditionPopupCellBRV::Describe(const ConditionTableBRV* table, int row) {
  const auto& describe = table->ConditionEvents.PopupDescription;
  const QString description = describe && row >= 0 && row < table->RowCount() ? describe(row, mColumnIdentifier) : QString();
  if (mPopValue->accessibleDescription() != description) mPopValue->setAccessibleDescription(description);
}

void ConditionPopupCellBRV::popValue_SelectionChanged(int index) { CommitChoice(index); }

bool ConditionPopupCellBRV::popValue_MouseDown(int, int) {
  RefreshChoices();
  return false;
}

void ConditionPopupCellBRV::popValue_FocusReceived() { RefreshChoices(); }

bool ConditionPopupCellBRV::popValue_KeyDown(const QString& key) {
  ConditionTableBRV* table = mOwner.data();
  return table ? table->DispatchPopupKey(this, mColumnIdentifier, key) : false;
}

void ConditionPopupCellBRV::Opening() {
  mPopupOpened = true;
  UseMenu(mPreparedMenu.data());
}

// The popup keeps its margins at both sides: the table sizes the cell to its column, which is
// often narrower than the designed cell, and a popup past the edge loses its arrow.
void ConditionPopupCellBRV::Resized() {
  if (!mPopValue) return;
  const QRect popup = mPopValue->geometry();
  mPopValue->setGeometry(popup.x(), popup.y(), std::max(0, width() - 2 * popup.x()), popup.height());
}

void ConditionPopupCellBRV::Event_Closing() {
  mPopupOpened = false;
  mPreparedMenu = nullptr;
  ++mRevision;
  mOwner = nullptr;
  mOriginalRowTag = QVariant();
}

void ConditionPopupCellBRV::ScrollTableBy(const QWheelEvent* wheel) {
  ConditionTableBRV* table = mOwner.data();
  QWidget* viewport = table ? table->viewport() : nullptr;
  if (!viewport) return;
  const QPointF at = viewport->mapFromGlobal(wheel->globalPosition());
  QWheelEvent scroll(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                     wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
  QCoreApplication::sendEvent(viewport, &scroll);
}

void ConditionPopupCellBRV::closeEvent(QCloseEvent* event) {
  Event_Closing();
  ContainerBRV::closeEvent(event);
}

bool ConditionPopupCellBRV::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mPopValue) {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint p = mouse->position().toPoint();
        return popValue_MouseDown(p.x(), p.y());
      }
      case QEvent::FocusIn:
        // The focus coming back from the popup's own list is no new opening.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) popValue_FocusReceived();
        break;
      case QEvent::KeyPress: {
        const QString key = DesktopTableBRV::KeyStringFor(static_cast<QKeyEvent*>(event));
        if (!key.isEmpty() && popValue_KeyDown(key)) return true;
        break;
      }
      case QEvent::Wheel:
        // A closed popup never takes the wheel: it would step through the choices of a row the
        // user only scrolls past. The table scrolls as over any other cell.
        if (!mPopValue->view() || !mPopValue->view()->isVisible()) {
          ScrollTableBy(static_cast<QWheelEvent*>(event));
          event->accept();
          return true;
        }
        break;
      default:
        break;
    }
  }
  return ContainerBRV::eventFilter(watched, event);
}
