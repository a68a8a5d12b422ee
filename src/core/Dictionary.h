#pragma once

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

// An insertion-ordered String-keyed map of Variants. Stored and sent dictionaries keep their
// key order exactly, which QVariantMap (sorted) cannot.
class Dictionary {
 public:
  Dictionary() = default;
  Dictionary(std::initializer_list<std::pair<QString, QVariant>> items);

  bool HasKey(const QString& key) const { return mIndex.contains(key); }
  QVariant Value(const QString& key, const QVariant& fallback = QVariant()) const;
  // Replaces the value in place when the key exists, otherwise appends the pair.
  void SetValue(const QString& key, const QVariant& value);
  bool Remove(const QString& key);
  void Clear();

  qsizetype Count() const { return mKeys.size(); }
  bool IsEmpty() const { return mKeys.isEmpty(); }
  const QString& Key(qsizetype index) const { return mKeys.at(index); }
  const QVariant& ValueAt(qsizetype index) const { return mValues.at(index); }
  const QStringList& Keys() const { return mKeys; }
  const QVariantList& Values() const { return mValues; }

  bool operator==(const Dictionary& other) const;
  bool operator!=(const Dictionary& other) const { return !(*this == other); }

  QVariant ToVariant() const { return QVariant::fromValue(*this); }
  static bool IsDictionary(const QVariant& value);

 private:
  QStringList mKeys;
  QVariantList mValues;
  QHash<QString, qsizetype> mIndex;
};

Q_DECLARE_METATYPE(Dictionary)
