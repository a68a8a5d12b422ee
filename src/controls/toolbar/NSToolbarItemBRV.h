#pragma once

#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidgetAction>

#include <vector>

#include "graphics/NativeImage.h"

class ButtonInterfaceBRV;

// One item of the native toolbar: an action the toolbar shows as a button, or a space. A click
// reaches the owning toolbar control as ButtonPressed with the item identifier.
class NSToolbarItemBRV : public QWidgetAction {
  Q_OBJECT

 public:
  explicit NSToolbarItemBRV(const QString& itemIdentifier, QObject* parent = nullptr);
  ~NSToolbarItemBRV() override;

  // The owner; not set for spaces, cleared when the owner lets the item go.
  ButtonInterfaceBRV* ButtonInterface = nullptr;
  bool IsToggleButton = false;
  bool IconIsTemplate = false;

  const QString& ItemIdentifier() const { return mItemIdentifier; }

  QString Label() const { return text(); }
  void SetLabel(const QString& label) { setText(label); }
  QString PaletteLabel() const { return mPaletteLabel; }
  void SetPaletteLabel(const QString& label) { mPaletteLabel = label; }

  // The image shown, with further representations of the same point size (higher resolutions).
  NativeImagePtr Image() const { return mImage; }
  const std::vector<NativeImagePtr>& ExtraRepresentations() const { return mExtra; }
  void SetImage(const NativeImagePtr& image, std::vector<NativeImagePtr> extraRepresentations = {});

  bool Bordered() const { return mBordered; }
  void SetBordered(bool bordered);

  // A view of the item's own in place of the button; the item is placed again to show it.
  QWidget* View() const { return defaultWidget(); }
  void SetView(QWidget* view);
  QSize MinSize() const { return mMinSize; }
  QSize MaxSize() const { return mMaxSize; }
  void SetMinSize(const QSize& size);
  void SetMaxSize(const QSize& size);

  // A click on the item, as the toolbar delivers it.
  virtual void Event_Action();

 private:
  void RefreshIcon();
  void ApplyBorder();

  QString mItemIdentifier;
  QString mPaletteLabel;
  NativeImagePtr mImage;
  std::vector<NativeImagePtr> mExtra;
  bool mBordered = false;
  QSize mMinSize;
  QSize mMaxSize;
};
