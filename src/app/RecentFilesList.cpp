/*
 * Keeps the recent files newest first and converts them to and from JSON text. Writing assembles
 * objects by hand so that keys stay in Dictionary order, with Qt escaping the single values.
 * Reading lets Qt parse and then rebuilds each Dictionary with the known keys in front.
 */
#include "app/RecentFilesList.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include "core/Dictionary.h"

namespace {

const QString kName = QStringLiteral("name");
const QString kPath = QStringLiteral("path");
const QString kBookmark = QStringLiteral("bookmark");
const QString kEditor = QStringLiteral("editor");

QString Quoted(const QString& text) {
  // A one-element array lets Qt do the escaping; the brackets are cut off again.
  const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  // For the text a, Qt gives ["a"], five bytes; taking three from index 1 leaves "a" with its
  // quotes.
  return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// Recurses into nested dictionaries; other values are written by Qt inside a one-element array, as
// in Quoted.
QString ValueText(const QVariant& value) {
  if (Dictionary::IsDictionary(value)) {
    const Dictionary nested = value.value<Dictionary>();
    QStringList members;
    for (qsizetype i = 0; i < nested.Count(); ++i) {
      members.append(Quoted(nested.Key(i)) + QLatin1Char(':') + ValueText(nested.ValueAt(i)));
    }
    return QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}');
  }
  if (value.typeId() == QMetaType::QString) return Quoted(value.toString());
  const QJsonValue json = QJsonValue::fromVariant(value);
  const QByteArray text = QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(text.mid(1, text.size() - 2));
}

// Declared ahead because FromObject and FromJson call each other for nested objects.
QVariant FromJson(const QJsonValue& value);

Dictionary FromObject(const QJsonObject& object) {
  // Qt's parser does not keep member order; the known keys come first, in their usual order.
  Dictionary entry;
  for (const QString& key : {kName, kPath, kBookmark, kEditor}) {
    if (object.contains(key)) entry.SetValue(key, FromJson(object.value(key)));
  }
  for (auto it = object.begin(); it != object.end(); ++it) {
    // Unknown keys are kept, so they survive a load followed by a save.
    if (!entry.HasKey(it.key())) entry.SetValue(it.key(), FromJson(it.value()));
  }
  return entry;
}

QVariant FromJson(const QJsonValue& value) {
  if (value.isObject()) return FromObject(value.toObject()).ToVariant();
  return value.toVariant();
}

}  // namespace

RecentFilesList::RecentFilesList() : mEntries(std::make_unique<QList<Dictionary>>()) {}
// Copies the list itself, so the two objects never share entries.
RecentFilesList::RecentFilesList(const RecentFilesList& other)
    : mEntries(std::make_unique<QList<Dictionary>>(*other.mEntries)) {}
RecentFilesList& RecentFilesList::operator=(const RecentFilesList& other) {
  *mEntries = *other.mEntries;
  return *this;
}
// Defined here because destroying the list needs the complete Dictionary type, which the header
// only declares.
RecentFilesList::~RecentFilesList() = default;

bool RecentFilesList::IsEmpty() const { return mEntries->isEmpty(); }
void RecentFilesList::Clear() { mEntries->clear(); }

void RecentFilesList::Remember(const QString& name, const QString& path, const QString& bookmark,
                               const QString& editor) {
  // Runs backwards so that a removal does not shift the indexes still to be visited.
  for (qsizetype i = mEntries->size() - 1; i >= 0; --i) {
    if (mEntries->at(i).Value(kPath).toString() == path) mEntries->removeAt(i);
  }
  Dictionary entry;
  entry.SetValue(kName, name);
  entry.SetValue(kPath, path);
  entry.SetValue(kBookmark, bookmark);
  // Without an editor the key is left out altogether, not stored as an empty string.
  if (!editor.isEmpty()) entry.SetValue(kEditor, editor);
  mEntries->insert(0, entry);
  while (mEntries->size() > kLimit) mEntries->removeLast();
}

QString RecentFilesList::ToJSON() const {
  QStringList objects;
  for (const Dictionary& entry : *mEntries) objects.append(ValueText(entry.ToVariant()));
  return QLatin1Char('[') + objects.join(QLatin1Char(',')) + QLatin1Char(']');
}

bool RecentFilesList::LoadJSON(const QString& text, QString& message) {
  // Empty text counts as an empty list, not as a parse error.
  if (text.isEmpty()) return true;
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError) {
    message = error.errorString();
    return false;
  }
  if (!document.isArray()) return true;
  for (const QJsonValue& value : document.array()) {
    // Entries already held count too: with ten present, at most two are added.
    if (mEntries->size() >= kLimit) break;
    if (!value.isObject()) continue;
    const QJsonObject object = value.toObject();
    const QJsonValue name = object.value(kName);
    const QJsonValue path = object.value(kPath);
    // Unusable entries are skipped one by one, so they neither fail the load nor use up a place.
    if (!name.isString() || !path.isString() || name.toString().isEmpty() || path.toString().isEmpty()) continue;
    mEntries->append(FromObject(object));
  }
  return true;
}
