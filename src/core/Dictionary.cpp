#include "core/Dictionary.h"

Dictionary::Dictionary(std::initializer_list<std::pair<QString, QVariant>> items) {
  for (const auto& item : items) SetValue(item.first, item.second);
}

QVariant Dictionary::Value(const QString& key, const QVariant& fallback) const {
  const auto it = mIndex.constFind(key);
  return it == mIndex.cend() ? fallback : mValues.at(*it);
}

void Dictionary::SetValue(const QString& key, const QVariant& value) {
  const auto it = mIndex.constFind(key);
  if (it != mIndex.cend()) {
    mValues[*it] = value;
    return;
  }
  mIndex.insert(key, mKeys.size());
  mKeys.append(key);
  mValues.append(value);
}

bool Dictionary::Remove(const QString& key) {
  const auto it = mIndex.constFind(key);
  if (it == mIndex.cend()) return false;
  const qsizetype at = *it;
  mKeys.removeAt(at);
  mValues.removeAt(at);
  mIndex.remove(key);
  for (qsizetype i = at; i < mKeys.size(); ++i) mIndex[mKeys.at(i)] = i;
  return true;
}

void Dictionary::Clear() {
  mKeys.clear();
  mValues.clear();
  mIndex.clear();
}

bool Dictionary::operator==(const Dictionary& other) const {
  return mKeys == other.mKeys && mValues == other.mValues;
}

bool Dictionary::IsDictionary(const QVariant& value) {
  return value.metaType() == QMetaType::fromType<Dictionary>();
}
