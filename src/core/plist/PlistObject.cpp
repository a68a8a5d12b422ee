/*
 * Builds property-list values, edits arrays and dictionaries, and compares values in depth. A
 * value carries a type tag, and numbers, dates, booleans and UIDs share the storage in mScalar, so
 * the tag and the number flags decide how it is read. Dictionaries keep their entries in insertion
 * order; lookups go through IndexOfKey, which scans small ones and uses the hash mKeyIndex for
 * larger ones. Methods that change keys must keep that hash in step or clear it.
 */
#include "core/plist/PlistObject.h"

#include <cmath>
#include <cstring>
#include <limits>

PlistRef PlistObject::NewString(const QString& text) {
  PlistRef value = Make(Type::String);
  value->mText = text;
  return value;
}

PlistRef PlistObject::NewInteger(qint64 integer) {
  PlistRef value = Make(Type::Number);
  value->mScalar.integer = integer;
  return value;
}

PlistRef PlistObject::NewUnsigned(quint64 integer) {
  PlistRef value = Make(Type::Number);
  value->mScalar.unsignedValue = integer;
  // Set just for values a qint64 cannot hold, so 5 made here matches 5 from NewInteger, while 2^63
  // is marked unsigned.
  value->mUnsigned = integer > quint64(std::numeric_limits<qint64>::max());
  return value;
}

PlistRef PlistObject::NewReal(double real) {
  PlistRef value = Make(Type::Number);
  value->mReal = true;
  value->mScalar.real = real;
  return value;
}

PlistRef PlistObject::NewBoolean(bool flag) {
  PlistRef value = Make(Type::Boolean);
  value->mScalar.boolean = flag;
  return value;
}

PlistRef PlistObject::NewDate(double absoluteTime) {
  PlistRef value = Make(Type::Date);
  value->mScalar.real = absoluteTime;
  return value;
}

PlistRef PlistObject::NewData(const QByteArray& bytes) {
  PlistRef value = Make(Type::Data);
  value->mBytes = bytes;
  return value;
}

PlistRef PlistObject::NewUid(quint64 uid) {
  PlistRef value = Make(Type::Uid);
  value->mScalar.unsignedValue = uid;
  return value;
}

PlistRef PlistObject::NewArray(bool isMutable) {
  PlistRef value = Make(Type::Array);
  value->mMutable = isMutable;
  return value;
}

PlistRef PlistObject::NewDictionary(bool isMutable) {
  PlistRef value = Make(Type::Dictionary);
  value->mMutable = isMutable;
  return value;
}

double PlistObject::NumericValue() const {
  if (mReal) return mScalar.real;
  if (mUnsigned) return double(mScalar.unsignedValue);
  return double(mScalar.integer);
}

qsizetype PlistObject::Count() const {
  if (mType == Type::Array) return qsizetype(mElements.size());
  if (mType == Type::Dictionary) return qsizetype(mEntries.size());
  return 0;
}

qsizetype PlistObject::IndexOfKey(const QString& key) const {
  if (mEntries.size() <= kLinearKeySearch) {
    for (size_t i = 0; i < mEntries.size(); ++i) {
      if (mEntries[i].first == key) return qsizetype(i);
    }
    return -1;
  }
  // Equal sizes are taken to mean the index is current, so a change that keeps the count must
  // clear it. The index is built on the first lookup past the limit, which means a const lookup
  // can write to the object.
  if (size_t(mKeyIndex.size()) != mEntries.size()) {
    mKeyIndex.clear();
    mKeyIndex.reserve(qsizetype(mEntries.size()));
    for (size_t i = 0; i < mEntries.size(); ++i) mKeyIndex.insert(mEntries[i].first, qsizetype(i));
  }
  return mKeyIndex.value(key, -1);
}

PlistRef PlistObject::Get(const QString& key) const {
  const qsizetype index = IndexOfKey(key);
  return index < 0 ? PlistRef() : mEntries[size_t(index)].second;
}

// The mutable flag is not consulted, which lets the binary reader fill the immutable collections
// it creates.
void PlistObject::Append(PlistRef value) { mElements.push_back(std::move(value)); }

// An index outside the array throws std::out_of_range.
void PlistObject::SetAt(qsizetype index, PlistRef value) {
  mElements.at(size_t(index)) = std::move(value);
}

void PlistObject::RemoveAt(qsizetype index) {
  mElements.erase(mElements.begin() + index);
}

// Replacing a value keeps the entry's place; a new key goes to the end.
void PlistObject::Set(const QString& key, PlistRef value) {
  const qsizetype index = IndexOfKey(key);
  if (index >= 0) {
    mEntries[size_t(index)].second = std::move(value);
    return;
  }
  mEntries.emplace_back(key, std::move(value));
  // Keep a built index in step so that filling a large dictionary stays linear.
  if (!mKeyIndex.isEmpty() && size_t(mKeyIndex.size()) + 1 == mEntries.size()) {
    mKeyIndex.insert(key, qsizetype(mEntries.size() - 1));
  }
}

bool PlistObject::Remove(const QString& key) {
  const qsizetype index = IndexOfKey(key);
  if (index < 0) return false;
  mEntries.erase(mEntries.begin() + index);
  // Positions after the erased entry have shifted. Without the clear, a removal that drops to the
  // linear limit followed by a Set would bring the sizes level again, and the stale index would be
  // trusted.
  mKeyIndex.clear();
  return true;
}

bool PlistObject::RenameKey(const QString& oldKey, const QString& newKey) {
  const qsizetype index = IndexOfKey(oldKey);
  if (index < 0 || Contains(newKey)) return false;
  mEntries[size_t(index)].first = newKey;
  // A rename leaves the count unchanged, so the size test in IndexOfKey would not notice the old
  // key.
  mKeyIndex.clear();
  return true;
}

void PlistObject::Reserve(qsizetype count) {
  if (mType == Type::Array) mElements.reserve(size_t(count));
  if (mType == Type::Dictionary) mEntries.reserve(size_t(count));
}

// The copy is shallow: a nested collection stays shared with the source, and editing it shows in
// both. Scalars and null come back as they are. The key index is not copied; a lookup rebuilds it
// when needed.
PlistRef PlistObject::MutableCopy(const PlistRef& value) {
  if (!value || !value->IsCollection()) return value;
  PlistRef copy = Make(value->mType);
  copy->mMutable = true;
  copy->mElements = value->mElements;
  copy->mEntries = value->mEntries;
  return copy;
}

namespace {

bool NumbersEqual(const PlistObject& a, const PlistObject& b) {
  if (!a.IsReal() && !b.IsReal()) {
    // -1 and 2^64 - 1 have the same bits; the flag tells them apart.
    if (a.IsUnsigned() != b.IsUnsigned()) return false;
    return a.UnsignedValue() == b.UnsignedValue();
  }
  if (a.IsReal() && b.IsReal()) return a.RealValue() == b.RealValue();
  const PlistObject& real = a.IsReal() ? a : b;
  const PlistObject& integer = a.IsReal() ? b : a;
  const double r = real.RealValue();
  // The real is turned into an integer, not the reverse: 2^53 + 1 as a double rounds to 2^53 and
  // would wrongly match it. Fractions, infinities and NaN equal no integer.
  if (!std::isfinite(r) || std::floor(r) != r) return false;
  // 2^63 and 2^64 are exact doubles: outside them no integer can match.
  if (integer.IsUnsigned()) {
    return r >= 9223372036854775808.0 && r < 18446744073709551616.0 &&
           quint64(r) == integer.UnsignedValue();
  }
  return r >= -9223372036854775808.0 && r < 9223372036854775808.0 &&
         qint64(r) == integer.IntegerValue();
}

bool EqualAt(const PlistRef& a, const PlistRef& b, int depth) {
  if (a == b) return true;
  if (!a || !b || a->GetType() != b->GetType()) return false;
  // Bounds the recursion, so deeper values, or separate collections that contain themselves,
  // compare as unequal.
  if (depth > 1024) return false;
  switch (a->GetType()) {
    case PlistObject::Type::String:
      return a->Text() == b->Text();
    case PlistObject::Type::Data:
      return a->Bytes() == b->Bytes();
    case PlistObject::Type::Boolean:
      return a->BooleanValue() == b->BooleanValue();
    case PlistObject::Type::Date:
      return a->AbsoluteTime() == b->AbsoluteTime();
    case PlistObject::Type::Uid:
      return a->UidValue() == b->UidValue();
    case PlistObject::Type::Number:
      return NumbersEqual(*a, *b);
    case PlistObject::Type::Array: {
      if (a->Count() != b->Count()) return false;
      for (qsizetype i = 0; i < a->Count(); ++i) {
        if (!EqualAt(a->At(i), b->At(i), depth + 1)) return false;
      }
      return true;
    }
    case PlistObject::Type::Dictionary: {
      // Keys are unique within a dictionary, so with equal counts it is enough to look up the keys
      // of `a` in `b`; entry order does not matter.
      if (a->Count() != b->Count()) return false;
      for (qsizetype i = 0; i < a->Count(); ++i) {
        const PlistRef other = b->Get(a->KeyAt(i));
        if (!other || !EqualAt(a->ValueAt(i), other, depth + 1)) return false;
      }
      return true;
    }
  }
  return false;
}

}  // namespace

// A value equals itself by address, even a NaN real, while two separate NaN reals differ. Two null
// references are equal.
bool PlistObject::Equal(const PlistRef& a, const PlistRef& b) { return EqualAt(a, b, 0); }
