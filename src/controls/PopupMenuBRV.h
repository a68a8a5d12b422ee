#pragma once

#include <QComboBox>
#include <QVariant>

#include <memory>
#include <vector>

#include "controls/BRVPopupMenuItemView.h"
#include "graphics/NativeImage.h"
#include "graphics/PictureBRV.h"


// A popup menu whose rows carry a tag beside their text, can be selected by tag or by text with
// a fallback, and can show an icon and a secondary line in the open list.
class PopupMenuBRV : public QComboBox {
  Q_OBJECT

 public:
  static constexpr int kImagePoints = 18;
  static constexpr int kMinimumViewWidth = 320;

  explicit PopupMenuBRV(QWidget* parent = nullptr);

  virtual void AddRowWithTagBRV(const QString& text, const QVariant& tag, const PictureBRVPtr& icon = nullptr,
                                const QString& secondary = QString());
  virtual void SetPopupSelectionBRV(const QVariant& value, bool byTag, const QVariant& fallback, bool useFallback);
  virtual void PopMenuIconBRV(int index, const NativeImagePtr& image);
  virtual void AddRow(const QString& text);
  virtual void RemoveAllRows();

  QVariant RowTag(int index) const;
  void SetRowTag(int index, const QVariant& tag);
  int RowCount() const { return count(); }
  // The icon a row shows in the open list, null when it has none.
  NativeImagePtr RowImage(int index) const;

  virtual void BRV_RefreshCustomMenuViews();
  virtual void BRV_ClearCustomMenuViews();
  virtual void BRV_MenuWillOpen();
  virtual void BRV_MenuWillHighlight(int index);
  virtual void BRV_MenuDidClose();
  virtual void BRV_CommitSelection(int index);

  const std::vector<BRVPopupMenuItemViewPtr>& CustomViews() const { return mBRVViews; }
  int HighlightedIndex() const { return mBRVHighlightedIndex; }

  void showPopup() override;
  void hidePopup() override;

  QVariant Tag;

 Q_SIGNALS:
  void SelectionChanged(int index);

 protected:
  virtual void Event_SelectionChanged(int index);

 private:
  int mBRVHighlightedIndex = -1;
  std::vector<BRVPopupMenuItemViewPtr> mBRVViews;
  bool mBRVCommitBusy = false;
};
