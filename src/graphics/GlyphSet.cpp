/*
 * Maps glyph names and system-symbol names to glyphs, and draws their SVG artwork from the
 * resources. One constant table feeds both the name lists and a lookup index built on first use.
 * GlyphFor turns any accepted name into the glyph name that the other functions expect. Loaded
 * renderers are kept in a static cache without a lock.
 */
#include "graphics/GlyphSet.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <array>
#include <memory>

#include "graphics/GraphicsResources.h"



namespace {

// Holds at most two symbols; a null pointer marks an unused slot, and the loops over symbols skip
// it.
struct GlyphEntry {
  const char* name;
  std::array<const char*, 2> symbols;
};

// Glyph names and the system symbols that show the same thing.
constexpr std::array<GlyphEntry, 35> kGlyphs{{
    {"add", {"plus", nullptr}},
    {"book", {nullptr, nullptr}},
    {"bug", {nullptr, nullptr}},
    {"calendar", {nullptr, nullptr}},
    {"check", {"checkmark", nullptr}},
    {"checkbox-off", {"square", nullptr}},
    {"checkbox-on", {"checkmark.square", nullptr}},
    {"chevron-down", {nullptr, nullptr}},
    {"close", {"xmark", nullptr}},
    {"connector", {"cable.connector", nullptr}},
    {"copy", {"doc.on.doc", nullptr}},
    {"delete", {"trash", nullptr}},
    {"display", {nullptr, nullptr}},
    {"display-resize", {"display.resize", nullptr}},
    {"edit", {"pencil", nullptr}},
    {"export", {"square.and.arrow.up", nullptr}},
    {"favorite", {"star", nullptr}},
    {"file", {nullptr, nullptr}},
    {"folder", {nullptr, nullptr}},
    {"help", {"questionmark.circle", nullptr}},
    {"info", {"info.circle", nullptr}},
    {"log", {"terminal", nullptr}},
    {"network", {nullptr, nullptr}},
    {"notes", {"doc.text", nullptr}},
    {"number", {nullptr, nullptr}},
    {"remove", {"minus", nullptr}},
    {"report-received", {nullptr, nullptr}},
    {"ruler", {nullptr, nullptr}},
    {"save", {nullptr, nullptr}},
    {"search", {"magnifyingglass", nullptr}},
    {"send-report", {nullptr, nullptr}},
    {"settings", {"gearshape", nullptr}},
    {"support", {"bubble.left.and.bubble.right", "envelope"}},
    {"updates", {"arrow.triangle.2.circlepath", "arrow.down.circle"}},
    {"warning", {nullptr, nullptr}},
}};

// Glyph names and symbols become keys for the same glyph name: both "close" and "xmark" lead to
// "close". Table entries have to be lower case, because GlyphFor lowers its input before looking
// here. A symbol listed under two glyphs would go to the later one.
const QHash<QString, QString>& NameIndex() {
  static const QHash<QString, QString> index = [] {
    QHash<QString, QString> made;
    for (const GlyphEntry& entry : kGlyphs) {
      const QString glyph = QString::fromLatin1(entry.name);
      made.insert(glyph, glyph);
      for (const char* symbol : entry.symbols)
        if (symbol) made.insert(QString::fromLatin1(symbol), glyph);
    }
    return made;
  }();
  return index;
}

std::shared_ptr<QSvgRenderer> LoadArtwork(const QString& glyphName) {
  static QHash<QString, std::shared_ptr<QSvgRenderer>> loaded;
  if (auto found = loaded.find(glyphName); found != loaded.end()) return found.value();
  // The path points into the Qt resources, so they have to be registered before the file is
  // opened.
  GraphicsResources::EnsureRegistered();
  QFile file(GlyphSet::ArtworkPathOf(glyphName));
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  auto renderer = std::make_shared<QSvgRenderer>(file.readAll());
  if (!renderer->isValid()) return nullptr;
  // Reached only with a valid renderer, which is why a failed load leaves no entry behind.
  loaded.insert(glyphName, renderer);
  return renderer;
}

}  // namespace

namespace GlyphSet {

QStringList GlyphNames() {
  QStringList names;
  for (const GlyphEntry& entry : kGlyphs) names << QString::fromLatin1(entry.name);
  return names;
}

QString GlyphFor(const QString& name) { return NameIndex().value(name.toLower()); }

// Compares exactly and takes a glyph name only; a symbol name or different letter case gives an
// empty list.
QStringList SymbolNamesOf(const QString& glyphName) {
  QStringList names;
  for (const GlyphEntry& entry : kGlyphs) {
    if (glyphName != QLatin1String(entry.name)) continue;
    for (const char* symbol : entry.symbols)
      if (symbol) names << QString::fromLatin1(symbol);
  }
  return names;
}

// "chevron-down" is split into two words and becomes "brvGlyphChevronDown". Empty parts from
// doubled hyphens are dropped.
QString ImageNameOf(const QString& glyphName) {
  QString name = QStringLiteral("brvGlyph");
  for (const QString& word : glyphName.split(QLatin1Char('-'), Qt::SkipEmptyParts))
    name += word.left(1).toUpper() + word.mid(1);
  return name;
}

QString ArtworkPathOf(const QString& glyphName) {
  return QStringLiteral(":/graphics/glyphs/") + glyphName + QStringLiteral(".svg");
}

// Loads the artwork if needed, so a DrawArtwork call after a true answer finds it in the cache.
bool HasArtwork(const QString& glyphName) { return LoadArtwork(glyphName) != nullptr; }

// The name goes straight into the resource path, so symbol names have to pass through GlyphFor
// first.
bool DrawArtwork(const QString& glyphName, QPainter& painter, const QRectF& rect) {
  const std::shared_ptr<QSvgRenderer> renderer = LoadArtwork(glyphName);
  if (!renderer) return false;
  // The artwork is square; stretching keeps any non-square view box filling the rectangle.
  renderer->setAspectRatioMode(Qt::IgnoreAspectRatio);
  renderer->render(&painter, rect);
  return true;
}

}  // namespace GlyphSet
