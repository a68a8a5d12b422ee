#include "core/ui/GuiMetrics.h"

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QMenuBar>

#include <climits>
#include <cmath>

#include "core/NilObjectException.h"

namespace {

double WrappedHeight(const QFontMetricsF& metrics, const QString& text, int width) {
  const QRectF bounds(0, 0, std::max(1, width), double(INT_MAX / 4));
  return metrics.boundingRect(bounds, Qt::TextWordWrap, text).height();
}

}  // namespace

namespace GlobalMethods {

int GetMenuBarHeight() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    throw NilObjectException(QStringLiteral("There is no application menu bar to measure."));
  }
  QMenuBar bar;
  bar.addMenu(QStringLiteral("File"));
  return int(std::trunc(double(bar.sizeHint().height())));
}

int GetGraphicsTextHeight(const QString& text, int wrapWidth, const QString& fontName,
                          int fontSize, bool bold) {
  QFont font(fontName);
  if (fontSize > 0) font.setPointSize(fontSize);
  font.setBold(bold);
  const QFontMetricsF metrics(font);
  if (text.isEmpty()) {
    return int(std::trunc(WrappedHeight(metrics, QStringLiteral("LINE"), wrapWidth)));
  }
  double height = std::trunc(WrappedHeight(metrics, text, wrapWidth));
  QString normalised = text;
  normalised.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
  if (normalised.endsWith(u'\n')) height = std::trunc(height + metrics.height());
  return int(height);
}

}  // namespace GlobalMethods
