#include "controls/toolbar/RBToolbarBRV.h"

#include <QMenu>

#include <algorithm>

#include "controls/toolbar/ButtonInterfaceBRV.h"
#include "controls/toolbar/CrossToolbarBRV.h"
#include "controls/toolbar/RBToolbarButtonBRV.h"

RBToolbarBRV::RBToolbarBRV(QWidget* parent) : QToolBar(parent) {
  setAccessibleName(QStringLiteral("Toolbar"));
  connect(this, &QToolBar::actionTriggered, this, [this](QAction* action) {
    if (qobject_cast<RBToolbarButtonBRV*>(action)) return;  // buttons report through their own action
    // An entry of a button's drop-down menu.
    if (auto* menu = qobject_cast<QMenu*>(action->parent())) {
      for (QAction* candidate : actions()) {
        auto* button = qobject_cast<RBToolbarButtonBRV*>(candidate);
        if (button && button->menu() == menu) Event_MenuItemSelected(button, action);
      }
    }
  });
}

QAction* RBToolbarBRV::ItemAt(int index) const {
  const QList<QAction*> items = actions();
  return index >= 0 && index < items.size() ? items.at(index) : nullptr;
}

void RBToolbarBRV::Event_Pressed(RBToolbarButtonBRV* button) {
  if (ButtonInterface && button) ButtonInterface->ButtonPressed(button->Name());
}

void RBToolbarBRV::Event_MenuItemSelected(RBToolbarButtonBRV* button, QAction* menuItem) {
  if (ButtonInterface) ButtonInterface->MenuItemSelected(button, menuItem);
}

void RBToolbarBRV::AddItemBRV(CrossToolbarBRV* owner, const CrossToolbarItemPtr& item) {
  auto* button = new RBToolbarButtonBRV(this);
  button->SetName(item->Identifier);
  button->SetCaption(QString(item->Caption).replace(QStringLiteral("&"), QStringLiteral("&&")));
  button->Tag = item->Tag;
  QWidget* window = owner ? owner->Window() : nullptr;
  const double scale = window ? window->devicePixelRatioF() : 1.0;
  button->SetIcon(CreateImageBRV(scale, item));
  button->SetButtonStyle(item->Style == ToolbarButtonStyles::Separator ? ToolbarButtonStyles::Space : item->Style);
  if (button->ButtonStyle() == ToolbarButtonStyles::ToggleButton) button->SetPressed(item->Pressed);
  button->setEnabled(item->Enabled);
  connect(button, &QAction::triggered, this, [this, button] { Event_Pressed(button); });
  addAction(button);
}

PicturePtr RBToolbarBRV::CreateImageBRV(double scale, const CrossToolbarItemPtr& item) const {
  if (!item) return nullptr;
  const PictureBRVPtr picture = item->CurrentPicture();
  if (!picture) return nullptr;
  const PicturePtr base = picture->Pic ? picture->Pic : picture->Pic2x;
  if (!base) return nullptr;
  if (scale > 1.0 && picture->Pic2x) return picture->Pic2x;
  return base;
}

void RBToolbarBRV::RefreshImagesBRV() {
  auto* owner = dynamic_cast<CrossToolbarBRV*>(ButtonInterface);
  if (!owner) return;
  QWidget* window = owner->Window();
  const double scale = window ? window->devicePixelRatioF() : 1.0;
  for (int index = 0; index < ItemCount(); ++index) {
    auto* button = qobject_cast<RBToolbarButtonBRV*>(ItemAt(index));
    if (!button) continue;
    if (const CrossToolbarItemPtr item = owner->GetToolbarItemCross(button->Name()))
      button->SetIcon(CreateImageBRV(scale, item));
  }
  ReportWindowsIconMetricsBRV();
}

QString RBToolbarBRV::DescribeIconMetricsBRV(const PicturePtr& picture) const {
  if (!picture) return QStringLiteral("Nil");
  QString text = QString::number(picture->Width()) + QLatin1Char('x') + QString::number(picture->Height());
  if (picture->IsMultiRepresentation()) {
    text += QStringLiteral(" Image[");
    const int last = std::min(picture->RepresentationCount() - 1, 7);
    for (int i = 0; i <= last; ++i) {
      const PicturePtr image = picture->Representation(i);
      if (!image) continue;
      if (i > 0) text += QLatin1Char(';');
      text += QString::number(image->Width()) + QLatin1Char('x') + QString::number(image->Height()) +
              QLatin1Char('@') + QString::number(image->HorizontalResolution()) + QLatin1Char('x') +
              QString::number(image->VerticalResolution());
    }
    text += QLatin1Char(']');
  } else {
    text += QStringLiteral(" bitmap@") + QString::number(picture->HorizontalResolution()) + QLatin1Char('x') +
            QString::number(picture->VerticalResolution());
  }
  return text;
}
