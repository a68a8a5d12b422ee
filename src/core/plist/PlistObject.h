#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class PlistObject;
// Values are shared references: a collection holds references to its elements, and the tree
// editor finds a row's parent by the identity of these objects.
using PlistRef = std::shared_ptr<PlistObject>;

// One property-list value. Scalars never change after they are made; a collection can be
// changed only while it is mutable (what the codec reads is immutable, MutableCopy gives an
// editable shallow copy).
class PlistObject {
 public:
  // Uid is the object reference of keyed archives: read and written back, never converted.
  enum class Type { Array, Dictionary, Boolean, Data, Date, Number, String, Uid };

  static PlistRef NewString(const QString& text);
  static PlistRef NewInteger(qint64 value);
  // An integer from 2^63 to 2^64 − 1; smaller values give an ordinary integer.
  static PlistRef NewUnsigned(quint64 value);
  static PlistRef NewReal(double value);
  static PlistRef NewBoolean(bool value);
  // Seconds since 2001-01-01 00:00:00 UTC.
  static PlistRef NewDate(double absoluteTime);
  static PlistRef NewData(const QByteArray& bytes);
  static PlistRef NewUid(quint64 value);
  static PlistRef NewArray(bool isMutable = true);
  static PlistRef NewDictionary(bool isMutable = true);

  Type GetType() const { return mType; }
  bool IsCollection() const { return mType == Type::Array || mType == Type::Dictionary; }
  bool IsMutable() const { return mMutable; }

  const QString& Text() const { return mText; }
  const QByteArray& Bytes() const { return mBytes; }
  bool BooleanValue() const { return mScalar.boolean; }
  double AbsoluteTime() const { return mScalar.real; }
  quint64 UidValue() const { return mScalar.unsignedValue; }

  // Numbers keep whether they are integer or real.
  bool IsReal() const { return mType == Type::Number && mReal; }
  // An integer above the signed 64-bit range (read only).
  bool IsUnsigned() const { return mType == Type::Number && !mReal && mUnsigned; }
  qint64 IntegerValue() const { return mScalar.integer; }
  quint64 UnsignedValue() const { return mScalar.unsignedValue; }
  double RealValue() const { return mScalar.real; }
  // The number as a double, whatever its kind.
  double NumericValue() const;

  // Elements of an array, entries of a dictionary.
  qsizetype Count() const;
  const PlistRef& At(qsizetype index) const { return mElements.at(size_t(index)); }
  const QString& KeyAt(qsizetype index) const { return mEntries.at(size_t(index)).first; }
  const PlistRef& ValueAt(qsizetype index) const { return mEntries.at(size_t(index)).second; }
  qsizetype IndexOfKey(const QString& key) const;
  bool Contains(const QString& key) const { return IndexOfKey(key) >= 0; }
  PlistRef Get(const QString& key) const;

  // Changing a collection. The codec also fills immutable collections as it builds them.
  void Append(PlistRef value);
  void SetAt(qsizetype index, PlistRef value);
  void RemoveAt(qsizetype index);
  // Replaces the value of an existing key in its place, else appends the entry.
  void Set(const QString& key, PlistRef value);
  bool Remove(const QString& key);
  // Gives an entry a new key in its place; false when the old key is missing or the new one taken.
  bool RenameKey(const QString& oldKey, const QString& newKey);
  void Reserve(qsizetype count);

  // A mutable collection with the same elements (not copied); scalars give themselves.
  static PlistRef MutableCopy(const PlistRef& value);

  // Value equality: kinds and contents; Numbers compare by value (12 equals 12.0), Data byte
  // for byte, dictionaries by keys and values whatever their order.
  static bool Equal(const PlistRef& a, const PlistRef& b);

 private:
  struct Token {};

 public:
  // For make_shared only (one allocation per value); use the New… functions.
  PlistObject(Token, Type type) : mType(type) {}

 private:
  static PlistRef Make(Type type) { return std::make_shared<PlistObject>(Token{}, type); }
  // Small dictionaries are searched in order; larger ones keep a key index, built lazily.
  static constexpr size_t kLinearKeySearch = 12;

  Type mType;
  bool mMutable = false;
  bool mReal = false;
  bool mUnsigned = false;
  union Scalar {
    qint64 integer;
    quint64 unsignedValue;
    double real;
    bool boolean;
  } mScalar{0};
  QString mText;
  QByteArray mBytes;
  std::vector<PlistRef> mElements;
  std::vector<std::pair<QString, PlistRef>> mEntries;
  mutable QHash<QString, qsizetype> mKeyIndex;
};
