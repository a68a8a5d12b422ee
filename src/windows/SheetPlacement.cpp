/*
 * Centres a sheet over its parent's window and keeps it there through an event filter.
 * FollowParent attaches one follower to the sheet, and both the first placement and the later ones
 * go through Place, which relies on CentredOver for the position.
 */
#include "windows/SheetPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace SheetPlacement {
namespace {

const char kFollowerName[] = "norvalkSheetFollower";

void Place(QWidget* sheet) {
  QWidget* parent = sheet->parentWidget();
  if (!parent) return;
  const QPoint place = CentredOver(parent, sheet->size());
  if (place != sheet->pos()) sheet->move(place);
}

// Being the sheet's child, it is destroyed with the sheet, and Qt then drops its filters. It
// returns false throughout, so both windows still handle their events.
class Follower : public QObject {
 public:
  Follower(QWidget* sheet, QWidget* owner) : QObject(sheet), mSheet(sheet), mOwner(owner) {
    setObjectName(QLatin1String(kFollowerName));
    owner->installEventFilter(this);
    sheet->installEventFilter(this);
  }

  QWidget* Owner() const { return mOwner.data(); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!mSheet) return false;
    const QEvent::Type type = event->type();
    if (watched == mOwner.data() && (type == QEvent::Move || type == QEvent::Resize)) {
      if (mSheet->isVisible()) Place(mSheet);
    } else if (watched == mSheet.data() && (type == QEvent::Show || type == QEvent::Resize)) {
      // The move made here brings the sheet a Move event, which is not acted on, so placing does
      // not repeat itself.
      Place(mSheet);
    }
    return false;
  }

 private:
  QPointer<QWidget> mSheet;
  QPointer<QWidget> mOwner;
};

}  // namespace

QPoint CentredOver(const QWidget* owner, QSize size) {
  const QWidget* window = owner->window();
  const QRect over = window->geometry();
  QPoint place(over.x() + (over.width() - size.width()) / 2, over.y() + (over.height() - size.height()) / 2);
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    const QRect area = screen->availableGeometry();
    // The outer max lets the left edge win: a 1200-wide sheet on a 1000-wide area starting at 0
    // gets x = 0, not -200.
    place.setX(std::max(area.left(), std::min(place.x(), area.right() + 1 - size.width())));
    place.setY(std::max(area.top(), std::min(place.y(), area.bottom() + 1 - size.height())));
  }
  return place;
}

void FollowParent(QWidget* sheet) {
  QWidget* parent = sheet ? sheet->parentWidget() : nullptr;
  if (!parent) return;
  QWidget* owner = parent->window();
  // The class has no Q_OBJECT of its own, so the name is what tells a follower from the sheet's
  // other children.
  auto* follower = sheet->findChild<Follower*>(QLatin1String(kFollowerName), Qt::FindDirectChildrenOnly);
  if (follower && follower->Owner() != owner) {
    delete follower;
    follower = nullptr;
  }
  if (!follower) {
    // A window moved before it was first shown has a place of its own.
    if (sheet->testAttribute(Qt::WA_Moved)) return;
    follower = new Follower(sheet, owner);
  }
  Place(sheet);
}

}  // namespace SheetPlacement
