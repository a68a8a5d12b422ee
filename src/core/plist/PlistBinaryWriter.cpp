/*
 * Turns a graph of property-list values into binary bytes in two passes. Flatten walks the graph,
 * gives each distinct object an index in mObjects and stores the children's indices in mRefs; the
 * object count must be known before a reference width can be chosen. Write then emits the objects
 * in index order, notes where each starts, and ends with the offset table and a 32-byte trailer.
 * The tables describe a single graph, so WriteBinary makes a new writer for each call.
 */
#include <QHash>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/plist/PlistCodec.h"

namespace {

// Writes the binary form: scalars equal in value are written once, collections once per
// object; the smallest sizes that hold every reference and offset.
class BinaryWriter {
 public:
  // Leaves `out` empty on failure: Flatten refuses before a byte is written, and the budget check,
  // which needs the final size, clears what was built. The root takes index 0 in Flatten, which is
  // why the trailer names 0 as the top object.
  bool Write(const PlistRef& root, QByteArray& out) {
    out.clear();
    if (!root || Flatten(root, 0) < 0) return false;
    const quint64 count = quint64(mObjects.size());
    // Objects are written once, but a shared collection is read back once per reference.
    const qint64 readCost = ReadCost();
    // The widest reference is the highest index, so 256 objects still fit one byte and 257 take
    // two. WriteObject uses this width, so it is set before the loop.
    mRefSize = SizeFor(count - 1);
    out.reserve(qsizetype(count) * 12 + 64);
    out.append(PlistCodec::kBinaryMagic, 8);
    std::vector<quint64> offsets;
    offsets.reserve(size_t(count));
    for (size_t i = 0; i < mObjects.size(); ++i) {
      offsets.push_back(quint64(out.size()));
      WriteObject(i, out);
    }
    const quint64 tableOffset = quint64(out.size());
    // Each object starts before the table does, so a width that holds tableOffset holds all the
    // offsets.
    const unsigned offsetSize = SizeFor(tableOffset);
    for (const quint64 offset : offsets) AppendUnsigned(out, offset, offsetSize);
    uchar trailer[32] = {};
    trailer[6] = uchar(offsetSize);
    trailer[7] = uchar(mRefSize);
    qToBigEndian<quint64>(count, trailer + 8);
    qToBigEndian<quint64>(0, trailer + 16);
    qToBigEndian<quint64>(tableOffset, trailer + 24);
    out.append(reinterpret_cast<const char*>(trailer), 32);
    if (readCost > qint64(out.size()) + PlistCodec::kExtraValueBudget) {
      out.clear();
      return false;
    }
    return true;
  }

 private:
  struct Entry {
    const PlistObject* object;
    size_t firstRef;  // into mRefs, for collections
  };

  // What the reader charges to its budget for this object graph: one for each scalar (built
  // once and shared), and for every reference to a collection one plus its element count plus
  // what its collections cost. Capped just past anything a file can afford.
  qint64 ReadCost() {
    constexpr qint64 kCap = qint64(1) << 62;
    std::vector<qint64> cost(mObjects.size(), -1);
    // Memoised by object index, with -1 for not yet computed. An array naming one two-element
    // array twice costs 1 + 2 + 3 + 3 = 9, plus the scalars counted below. The recursion ends
    // because Flatten has already refused cycles.
    auto of = [&](auto&& self, size_t index) -> qint64 {
      if (cost[index] >= 0) return cost[index];
      const PlistObject& value = *mObjects[index].object;
      if (!value.IsCollection()) return cost[index] = 0;
      const bool dictionary = value.GetType() == PlistObject::Type::Dictionary;
      const size_t count = size_t(value.Count());
      qint64 total = 1 + qint64(count);
      const size_t first = mObjects[index].firstRef + (dictionary ? count : 0);
      // With total below 2^62 and a child's cost at most 2^62, the sum cannot pass 2^63 - 1 before
      // std::min cuts it.
      for (size_t i = 0; i < count && total < kCap; ++i) total = std::min(kCap, total + self(self, size_t(mRefs[first + i])));
      return cost[index] = total;
    };
    qint64 scalars = 0;
    for (const Entry& entry : mObjects) scalars += entry.object->IsCollection() ? 0 : 1;
    return std::min(kCap, scalars + of(of, 0));
  }

  // Skips widths such as 3, since integer markers hold the size as a power of two: 255 takes one
  // byte, 256 two and 70,000 four.
  static unsigned SizeFor(quint64 value) {
    if (value < (quint64(1) << 8)) return 1;
    if (value < (quint64(1) << 16)) return 2;
    if (value < (quint64(1) << 32)) return 4;
    return 8;
  }

  static void AppendUnsigned(QByteArray& out, quint64 value, unsigned size) {
    char bytes[8];
    for (unsigned i = 0; i < size; ++i) bytes[i] = char(value >> (8 * (size - 1 - i)));
    out.append(bytes, size);
  }

  static quint64 Bits(double value) {
    quint64 bits;
    std::memcpy(&bits, &value, 8);
    return bits;
  }

  // Returns the index recorded for `key`, or -1 after recording `next`. On -1 the caller must push
  // its object before another takes that index.
  template <typename Map, typename Key>
  static qint64 Shared(Map& map, const Key& key, qint64 next) {
    const auto found = map.constFind(key);
    if (found != map.cend()) return *found;
    map.insert(key, next);
    return -1;
  }

  // Keys share mStrings with string values, so a key and a value with the same text become one
  // object.
  qint64 KeyObject(const QString& key) {
    const qint64 next = qint64(mObjects.size());
    const qint64 shared = Shared(mStrings, key, next);
    if (shared >= 0) return shared;
    mKeys.push_back(PlistObject::NewString(key));  // kept alive until the write ends
    mObjects.push_back({mKeys.back().get(), 0});
    return next;
  }

  // The index of an already written scalar equal to this one, else -1 (and it is recorded).
  qint64 SharedScalar(const PlistObject& value, qint64 next) {
    switch (value.GetType()) {
      case PlistObject::Type::String:
        return Shared(mStrings, value.Text(), next);
      case PlistObject::Type::Data:
        return Shared(mData, value.Bytes(), next);
      case PlistObject::Type::Boolean: {
        qint64& slot = value.BooleanValue() ? mTrue : mFalse;
        if (slot >= 0) return slot;
        slot = next;
        return -1;
      }
      default: {
        // Numbers (integer, unsigned or real), dates and UIDs by their bits.
        int tag = 0;
        quint64 bits = value.UnsignedValue();
        // The tag separates kinds whose bits agree: integer 1 and UID 1 get tags 2 and 4.
        if (value.GetType() == PlistObject::Type::Number) {
          tag = value.IsReal() ? 1 : value.IsUnsigned() ? 5 : 2;
        } else if (value.GetType() == PlistObject::Type::Date) {
          tag = 3;
        } else {
          tag = 4;
        }
        return Shared(mNumbers, qMakePair(tag, bits), next);
      }
    }
  }

  // Returns the object's index, or -1 for a graph that cannot be written, which each level passes
  // up. A collection takes its index before its children do.
  qint64 Flatten(const PlistRef& value, int depth) {
    const qint64 next = qint64(mObjects.size());
    if (!value->IsCollection()) {
      const qint64 shared = SharedScalar(*value, next);
      if (shared >= 0) return shared;
      mObjects.push_back({value.get(), 0});
      return next;
    }
    if (depth >= PlistCodec::kMaximumDepth) return -1;
    if (const auto found = mCollections.constFind(value.get()); found != mCollections.cend()) {
      // A collection inside itself has no file form the reader takes.
      if (mOnPath.contains(value.get())) return -1;
      return *found;
    }
    // Recorded before the children are visited, so that a child leading back here is found and
    // refused instead of recursing without end.
    mCollections.insert(value.get(), next);
    mOnPath.insert(value.get());
    const bool dictionary = value->GetType() == PlistObject::Type::Dictionary;
    const size_t count = size_t(value->Count());
    const size_t firstRef = mRefs.size();
    mObjects.push_back({value.get(), firstRef});
    // Reserves the whole block first; nested collections add theirs behind it, so this one stays
    // contiguous. Slots are reached by index because a nested resize may move the storage.
    mRefs.resize(firstRef + (dictionary ? 2 * count : count));
    for (size_t i = 0; i < count; ++i) {
      if (dictionary) {
        mRefs[firstRef + i] = quint64(KeyObject(value->KeyAt(qsizetype(i))));
        const qint64 element = Flatten(value->ValueAt(qsizetype(i)), depth + 1);
        if (element < 0) return -1;
        mRefs[firstRef + count + i] = quint64(element);
      } else {
        const qint64 element = Flatten(value->At(qsizetype(i)), depth + 1);
        if (element < 0) return -1;
        mRefs[firstRef + i] = quint64(element);
      }
    }
    // From here on, another reference to this collection is sharing and not a cycle.
    mOnPath.remove(value.get());
    return next;
  }

  // A marker with its count in the low nibble, or 0xF and an integer object.
  static void AppendMarker(QByteArray& out, uchar high, quint64 count) {
    // Nibble 0xF announces a separate count, so 14 is the largest inline one. An array of 300
    // elements starts AF 11 01 2C.
    if (count < 15) {
      out.append(char(high | count));
      return;
    }
    out.append(char(high | 0x0F));
    const unsigned size = SizeFor(count);
    out.append(char(0x10 | (size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3)));
    AppendUnsigned(out, count, size);
  }

  static void AppendInteger(QByteArray& out, const PlistObject& value) {
    // The reader takes eight bytes as signed, so a value above 2^63 - 1 is written in sixteen with
    // a zero upper half.
    if (value.IsUnsigned()) {
      out.append(char(0x14));
      AppendUnsigned(out, 0, 8);
      AppendUnsigned(out, value.UnsignedValue(), 8);
      return;
    }
    const qint64 integer = value.IntegerValue();
    // The reader takes shorter sizes as unsigned, so a negative number needs all eight bytes: 200
    // becomes 10 C8, -1 becomes 13 and eight FF.
    const unsigned size = integer < 0 ? 8 : SizeFor(quint64(integer));
    out.append(char(0x10 | (size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3)));
    AppendUnsigned(out, quint64(integer), size);
  }

  void WriteObject(size_t index, QByteArray& out) const {
    const PlistObject& value = *mObjects[index].object;
    switch (value.GetType()) {
      case PlistObject::Type::Boolean:
        out.append(char(value.BooleanValue() ? 0x09 : 0x08));
        break;
      case PlistObject::Type::Number:
        if (value.IsReal()) {
          out.append(char(0x23));
          AppendUnsigned(out, Bits(value.RealValue()), 8);
        } else {
          AppendInteger(out, value);
        }
        break;
      case PlistObject::Type::Date:
        out.append(char(0x33));
        AppendUnsigned(out, Bits(value.AbsoluteTime()), 8);
        break;
      case PlistObject::Type::Data:
        AppendMarker(out, 0x40, quint64(value.Bytes().size()));
        out.append(value.Bytes());
        break;
      case PlistObject::Type::String: {
        const QString& text = value.Text();
        bool ascii = true;
        for (const QChar c : text) {
          if (c.unicode() >= 0x80) {
            ascii = false;
            break;
          }
        }
        if (ascii) {
          AppendMarker(out, 0x50, quint64(text.size()));
          out.append(text.toLatin1());
        } else {
          // The count is in UTF-16 units, not bytes: a lone U+00E9 gives 61 00 E9.
          AppendMarker(out, 0x60, quint64(text.size()));
          const qsizetype at = out.size();
          out.resize(at + 2 * text.size());
          // Taken after the resize, which may move the buffer.
          uchar* p = reinterpret_cast<uchar*>(out.data()) + at;
          for (qsizetype i = 0; i < text.size(); ++i) qToBigEndian<quint16>(text[i].unicode(), p + 2 * i);
        }
        break;
      }
      case PlistObject::Type::Uid: {
        // The low nibble holds the size less one: UID 300 gives 81 01 2C.
        const unsigned size = SizeFor(value.UidValue());
        out.append(char(0x80 | (size - 1)));
        AppendUnsigned(out, value.UidValue(), size);
        break;
      }
      case PlistObject::Type::Array:
      case PlistObject::Type::Dictionary: {
        const bool dictionary = value.GetType() == PlistObject::Type::Dictionary;
        const quint64 count = quint64(value.Count());
        AppendMarker(out, dictionary ? 0xD0 : 0xA0, count);
        const size_t refs = size_t(dictionary ? 2 * count : count);
        for (size_t i = 0; i < refs; ++i) AppendUnsigned(out, mRefs[mObjects[index].firstRef + i], mRefSize);
        break;
      }
    }
  }

  // A position here is the object's index in the file. The entries do not own their values, so the
  // root graph and mKeys must outlive the write.
  std::vector<Entry> mObjects;
  std::vector<PlistRef> mKeys;
  std::vector<quint64> mRefs;
  unsigned mRefSize = 1;
  // Keyed by address: two equal but separate arrays are written as two objects.
  QHash<const PlistObject*, qint64> mCollections;
  QSet<const PlistObject*> mOnPath;
  QHash<QString, qint64> mStrings;
  QHash<QByteArray, qint64> mData;
  QHash<QPair<int, quint64>, qint64> mNumbers;
  qint64 mTrue = -1;
  qint64 mFalse = -1;
};

}  // namespace

namespace PlistCodec {

bool WriteBinary(const PlistRef& root, QByteArray& out) {
  BinaryWriter writer;
  return writer.Write(root, out);
}

}  // namespace PlistCodec
