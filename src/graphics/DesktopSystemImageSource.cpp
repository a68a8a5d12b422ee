/*
 * Produces symbol and named images on a desktop from two sources: the application's own glyph
 * artwork and the icon theme. SymbolImage and ConfiguredSymbol both end in Render, which tries the
 * glyph first and then the theme names listed for the symbol. NamedImage uses its own small table
 * and the theme only. A null result means that no source had the image, and callers are expected
 * to handle it, as AlertCanvas does with its own glyph.
 */
#include "graphics/DesktopSystemImageSource.h"

#include <QHash>
#include <QIcon>
#include <QPainter>

#include <cmath>

#include "graphics/GlyphSet.h"

namespace {

// Symbols drawn this size by default, as the system does without a configuration.
constexpr double kDefaultPointSize = 13;
// Pixels per point of a rendered symbol, sharp on every screen up to 3x.
constexpr int kPixelsPerPoint = 3;

// Built once, on first use. The names in a list are tried in order, so the closest match goes
// first; different symbols may share an icon, as "doc" and "doc.text" do.
const QHash<QString, QStringList>& ThemeTable() {
  static const QHash<QString, QStringList> table{
      {QStringLiteral("plus"), {QStringLiteral("list-add")}},
      {QStringLiteral("minus"), {QStringLiteral("list-remove")}},
      {QStringLiteral("trash"), {QStringLiteral("user-trash"), QStringLiteral("edit-delete")}},
      {QStringLiteral("pencil"), {QStringLiteral("document-edit"), QStringLiteral("accessories-text-editor")}},
      {QStringLiteral("square.and.pencil"), {QStringLiteral("document-edit")}},
      {QStringLiteral("gearshape"), {QStringLiteral("preferences-system"), QStringLiteral("emblem-system")}},
      {QStringLiteral("slider.horizontal.3"), {QStringLiteral("preferences-other")}},
      {QStringLiteral("magnifyingglass"), {QStringLiteral("edit-find"), QStringLiteral("system-search")}},
      {QStringLiteral("doc.on.doc"), {QStringLiteral("edit-copy")}},
      {QStringLiteral("doc"), {QStringLiteral("text-x-generic")}},
      {QStringLiteral("doc.text"), {QStringLiteral("text-x-generic")}},
      {QStringLiteral("xmark"), {QStringLiteral("window-close"), QStringLiteral("process-stop")}},
      {QStringLiteral("checkmark"), {QStringLiteral("object-select")}},
      {QStringLiteral("square.and.arrow.up"), {QStringLiteral("document-send")}},
      {QStringLiteral("square.and.arrow.down"), {QStringLiteral("document-save")}},
      {QStringLiteral("folder"), {QStringLiteral("folder")}},
      {QStringLiteral("star"), {QStringLiteral("starred"), QStringLiteral("emblem-favorite")}},
      {QStringLiteral("info.circle"), {QStringLiteral("dialog-information"), QStringLiteral("help-about")}},
      {QStringLiteral("questionmark.circle"), {QStringLiteral("help-contents"), QStringLiteral("help-browser")}},
      {QStringLiteral("arrow.clockwise"), {QStringLiteral("view-refresh")}},
      {QStringLiteral("arrow.triangle.2.circlepath"), {QStringLiteral("view-refresh")}},
      {QStringLiteral("arrow.down.circle"), {QStringLiteral("software-update-available")}},
      {QStringLiteral("exclamationmark.triangle"), {QStringLiteral("dialog-warning")}},
      {QStringLiteral("display"), {QStringLiteral("video-display")}},
      {QStringLiteral("printer"), {QStringLiteral("printer")}},
      {QStringLiteral("envelope"), {QStringLiteral("mail-message-new"), QStringLiteral("mail-unread")}},
      {QStringLiteral("person.crop.circle"), {QStringLiteral("avatar-default"), QStringLiteral("user-identity")}},
      {QStringLiteral("terminal"), {QStringLiteral("utilities-terminal")}},
      {QStringLiteral("network"), {QStringLiteral("network-workgroup")}},
      {QStringLiteral("clock"), {QStringLiteral("appointment-soon")}},
  };
  return table;
}

// Names missing here give a null picture from NamedImage, whatever the theme offers.
const QHash<QString, QString>& NamedImageTable() {
  static const QHash<QString, QString> table{
      {QStringLiteral("NSCaution"), QStringLiteral("dialog-warning")},
      {QStringLiteral("NSInfo"), QStringLiteral("dialog-information")},
  };
  return table;
}

QIcon ThemeIcon(const QStringList& names) {
  // Both variants of a name are tried before the next name. For "trash" the order is
  // user-trash-symbolic, user-trash, edit-delete-symbolic, edit-delete.
  for (const QString& name : names) {
    // Symbolic variants are monochrome, which suits a template image best.
    QIcon icon = QIcon::fromTheme(name + QStringLiteral("-symbolic"));
    if (icon.isNull()) icon = QIcon::fromTheme(name);
    // An icon can be non-null and still have nothing to show, so it must list at least one size
    // or, failing that, deliver a pixmap in the trial on the next line.
    if (!icon.isNull() && !icon.availableSizes().isEmpty()) return icon;
    if (!icon.isNull() && !icon.pixmap(16).isNull()) return icon;
  }
  return {};
}

}  // namespace

QStringList DesktopSystemImageSource::ThemeNamesFor(const QString& symbolName) {
  // An unknown symbol gives an empty list, which ThemeIcon turns into a null icon.
  return ThemeTable().value(symbolName);
}

NativeImagePtr DesktopSystemImageSource::Render(const QString& symbolName, const QString& description,
                                                double pointSize) {
  // Rounded up so that a fraction of a pixel is not lost: 13 points give 39 pixels, 13.5 points
  // give 40.5 and so 41. The lower bound of 1 keeps a zero or negative point size from asking for
  // an empty image.
  const int side = std::max(1, static_cast<int>(std::ceil(pointSize * kPixelsPerPoint)));
  const QString glyph = GlyphSet::GlyphFor(symbolName);
  if (!glyph.isEmpty()) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so it must be cleared before a glyph that leaves
    // parts uncovered is drawn on it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const bool drawn = GlyphSet::DrawArtwork(glyph, painter, QRectF(0, 0, side, side));
    // Painting has to end before the image is handed on, since a QImage should not be shared while
    // a painter is active on it.
    painter.end();
    // The image carries its size in points apart from its pixels, so 39 pixels still count as 13
    // points. If no artwork was drawn, the blank image is dropped and the theme is tried.
    if (drawn) return std::make_shared<NativeImage>(image, QSizeF(pointSize, pointSize), description, true);
  }
  const QIcon icon = ThemeIcon(ThemeNamesFor(symbolName));
  if (icon.isNull()) return nullptr;
  const QImage image = icon.pixmap(side, side).toImage();
  if (image.isNull()) return nullptr;
  return std::make_shared<NativeImage>(image, QSizeF(pointSize, pointSize), description, true);
}

NativeImagePtr DesktopSystemImageSource::SymbolImage(const QString& symbolName, const QString& description) {
  return Render(symbolName, description, kDefaultPointSize);
}

NativeImagePtr DesktopSystemImageSource::ConfiguredSymbol(const NativeImagePtr& image, const QString& symbolName,
                                                          double pointSize) {
  // The given image serves only as proof that the symbol exists and as the source of the
  // description. Its pixels are not scaled; the symbol is rendered again by name at the new size,
  // which keeps it sharp.
  if (!image) return nullptr;
  return Render(symbolName, image->AccessibilityDescription(), pointSize);
}

PicturePtr DesktopSystemImageSource::NamedImage(const QString& imageName, int side) {
  const QString themeName = NamedImageTable().value(imageName);
  // An unlisted name yields an empty string here, and a side below 1 could not hold a picture.
  if (themeName.isEmpty() || side < 1) return nullptr;
  QIcon icon = QIcon::fromTheme(themeName);
  if (icon.isNull()) return nullptr;
  const QImage image = icon.pixmap(side, side).toImage();
  if (image.isNull()) return nullptr;
  QImage square(side, side, QImage::Format_ARGB32);
  square.fill(Qt::transparent);
  QPainter painter(&square);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  // The theme may deliver a pixmap of another size than requested. Drawing all of it into the full
  // square makes the result exactly side × side pixels, at the cost of stretching an icon that is
  // not square.
  painter.drawImage(QRectF(0, 0, side, side), image);
  painter.end();
  return Picture::FromImage(square);
}
