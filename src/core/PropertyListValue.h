#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <utility>
#include <vector>

// One value of a property list: the engine's own form of what property-list files hold.
// Dates are seconds since 2001-01-01 00:00:00 UTC (the property-list epoch). Dictionary
// entries keep the order in which they were added.
class PropertyListValue {
 public:
  enum class Kind { None, String, Integer, Real, Boolean, Date, Data, Dictionary, Array, Url, Uuid, Uid };

  PropertyListValue() = default;

  static PropertyListValue String(const QString& text);
  static PropertyListValue Integer(qint64 value);
  // A Real made from a 32-bit float remembers it (IsSingle).
  static PropertyListValue Real(double value, bool single = false);
  static PropertyListValue Boolean(bool value);
  static PropertyListValue Date(double absoluteTime);
  static PropertyListValue Data(const QByteArray& bytes);
  static PropertyListValue NewDictionary();
  static PropertyListValue NewArray();
  // A file URL, kept as its absolute path.
  static PropertyListValue Url(const QString& path);
  static PropertyListValue Uuid(const QString& text);
  // The object reference of keyed archives: readable, but no conversion handles it.
  static PropertyListValue Uid(quint64 value);

  Kind GetKind() const { return mKind; }
  bool IsNone() const { return mKind == Kind::None; }

  const QString& Text() const { return mText; }
  qint64 IntegerValue() const { return mInteger; }
  double RealValue() const { return mReal; }
  bool IsSingle() const { return mSingle; }
  bool BooleanValue() const { return mBoolean; }
  double AbsoluteTime() const { return mReal; }
  const QByteArray& Bytes() const { return mBytes; }
  quint64 UidValue() const { return quint64(mInteger); }

  // Dictionary entries and array elements.
  qsizetype Count() const;
  const QString& KeyAt(qsizetype index) const { return mEntries.at(size_t(index)).first; }
  const PropertyListValue& ValueAt(qsizetype index) const;
  // Adds a dictionary entry unless an equal key is already there (that entry stays unchanged).
  bool Add(const QString& key, const PropertyListValue& value);
  void Append(const PropertyListValue& value);

  // The kind's name and number, for messages.
  QString TypeDescription() const;
  int TypeId() const { return int(mKind); }

  // The value as an XML property-list document, UTF-8; empty for kinds that have no
  // property-list form (URL, UUID, UID, none).
  QByteArray XML() const;

  bool operator==(const PropertyListValue& other) const;
  bool operator!=(const PropertyListValue& other) const { return !(*this == other); }

 private:
  Kind mKind = Kind::None;
  QString mText;
  qint64 mInteger = 0;
  double mReal = 0;
  bool mSingle = false;
  bool mBoolean = false;
  QByteArray mBytes;
  std::vector<std::pair<QString, PropertyListValue>> mEntries;
  std::vector<PropertyListValue> mElements;
};

Q_DECLARE_METATYPE(PropertyListValue)
