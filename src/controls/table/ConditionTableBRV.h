#pragma once

#include <QMenu>
#include <QPersistentModelIndex>
#include <QPointer>

#include <functional>
#include <vector>

#include "controls/table/DesktopTableBRV.h"

class ConditionPopupCellBRV;
class QAction;

// A table of field, operator and value rows. The field and operator columns (found by their
// identifiers) act as popup menus whose choices the owner hands out per cell: either embedded
// popup cells, pooled and bound to rows by the table, or painted popup faces. Empty value cells
// show a placeholder the owner supplies.
//
// A choice menu is a QMenu whose actions are the choices: an action with the text "-" is a
// separator, invisible ones are left out, and the last checked one is the current choice.
class ConditionTableBRV : public DesktopTableBRV {
  Q_OBJECT

 public:
  static inline const QString kPopupCellReuseKey = QStringLiteral("ConditionPopupCellBRV");
  // The property that names the pool a hosted container goes back to when its cell scrolls away.
  static constexpr char kReuseKeyProperty[] = "NorvalkReuseKey";

  struct ConditionEventHandlers {
    std::function<QString(int row)> ValuePlaceholder;
    std::function<QWidget*(int row, int column)> ContainerAt;
    std::function<QMenu*(int row, const QString& columnIdentifier)> PopupMenuForCell;
    std::function<void(int row, const QString& columnIdentifier, QAction* item, const QVariant& rowTag)>
        PopupMenuSelected;
    std::function<bool(int row, const QString& columnIdentifier, const QString& key)> PopupCellKeyDown;
    // What a reader hears a row's popup named ("Storage of age"); empty or unset: its column's name.
    std::function<QString(int row, const QString& columnIdentifier)> PopupName;
    // What a reader hears of a row's popup beside its choice (the value the choice acts on);
    // unset: nothing.
    std::function<QString(int row, const QString& columnIdentifier)> PopupDescription;
  };
  ConditionEventHandlers ConditionEvents;

  explicit ConditionTableBRV(QWidget* parent = nullptr);
  ~ConditionTableBRV() override;

  virtual QWidget* Event_ContainerAt(int row, int column);
  virtual void ConfigureConditionPresentation(const QString& fieldIdentifier, const QString& operatorIdentifier,
                                              const QString& valueIdentifier, bool usesNativePopups);
  virtual void CommitPopupChoice(ConditionPopupCellBRV* cell, const QString& columnIdentifier, QAction* item,
                                 const QVariant& rowTag);
  virtual QMenu* MenuForPopupCell(int row, const QString& columnIdentifier);
  virtual bool DispatchPopupKey(ConditionPopupCellBRV* cell, const QString& columnIdentifier, const QString& key);
  virtual void RefreshPopupRow(int row);

  QString FieldColumnIdentifier() const { return mFieldColumnIdentifier; }
  QString OperatorColumnIdentifier() const { return mOperatorColumnIdentifier; }
  QString ValueColumnIdentifier() const { return mValueColumnIdentifier; }
  bool UsesNativePopups() const { return mUsesNativePopups; }

  // Container cells: a pooled container under that reuse key, or null; the row whose cell shows
  // the container (-1 when none); the container a cell shows.
  QWidget* ReusableContainer(const QString& reuseKey);
  int RowForContainer(const QWidget* container) const;
  QWidget* ContainerForCellAt(int row, int column) const;
  QString AccessibleCellText(int row, int column) const override;
  // Gives every shown container-type cell its container and takes them back from cells out of view.
  void UpdateContainers();

  bool PaintRowAdornments(Graphics& g, int row, int column, int x, int y) override;

 protected:
  void scrollContentsBy(int dx, int dy) override;
  void updateGeometries() override;

 private:
  bool IsPopupIdentifier(const QString& identifier) const;
  void ScheduleContainerUpdate();
  void OrderContainerTabStops();
  void Release(QWidget* widget);

  struct Host {
    QPersistentModelIndex index;
    QPointer<QWidget> widget;
  };

  QString mFieldColumnIdentifier = QStringLiteral("field");
  QString mOperatorColumnIdentifier = QStringLiteral("operator");
  QString mValueColumnIdentifier = QStringLiteral("value");
  bool mUsesNativePopups = false;

  std::vector<Host> mHosts;
  std::vector<QPointer<QWidget>> mPool;
  bool mContainerUpdateQueued = false;
  bool mUpdatingContainers = false;
};
