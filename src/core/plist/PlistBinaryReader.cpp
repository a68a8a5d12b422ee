#include <QtEndian>

#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

#include "core/plist/PlistCodec.h"

namespace {

// Reads the binary form with every count, length and offset checked against the bytes.
class BinaryReader {
 public:
  bool TooDeep() const { return mTooDeep; }

  explicit BinaryReader(const QByteArray& bytes)
      : mData(reinterpret_cast<const uchar*>(bytes.constData())), mSize(quint64(bytes.size())) {}

  PlistRef Read() {
    if (mSize < 8 + 32 || std::memcmp(mData, PlistCodec::kBinaryMagic, 8) != 0) return {};
    const uchar* trailer = mData + mSize - 32;
    mOffsetSize = trailer[6];
    mRefSize = trailer[7];
    mObjectCount = qFromBigEndian<quint64>(trailer + 8);
    const quint64 top = qFromBigEndian<quint64>(trailer + 16);
    mOffsetTable = qFromBigEndian<quint64>(trailer + 24);
    if (mOffsetSize < 1 || mOffsetSize > 8 || mRefSize < 1 || mRefSize > 8) return {};
    if (mObjectCount == 0 || top >= mObjectCount) return {};
    const quint64 tableEnd = mSize - 32;
    if (mOffsetTable < 8 || mOffsetTable > tableEnd) return {};
    if (mObjectCount > (tableEnd - mOffsetTable) / mOffsetSize) return {};
    // A reference of refSize bytes must be able to name every object.
    if (mRefSize < 8 && mObjectCount > (quint64(1) << (8 * mRefSize))) return {};
    // Every value and element slot a read builds is charged here. A file without repeated
    // references builds fewer than its size in bytes (each slot takes a reference byte, each
    // value an offset and a marker); repeats are legal, but what they expand to is bounded.
    mBudget = qint64(mSize) + PlistCodec::kExtraValueBudget;
    mOnPath.assign(size_t(mObjectCount), false);
    // A table of one reference per object is fastest; a trailer that claims more objects than
    // a quarter of the bytes gets a map, so the claim cannot cost more memory than the file.
    mUseTable = mObjectCount <= mSize / 4;
    if (mUseTable) mScalarTable.assign(size_t(mObjectCount), PlistRef());
    return Object(top, 0);
  }

 private:
  static quint64 Unsigned(const uchar* p, unsigned size) {
    quint64 value = 0;
    for (unsigned i = 0; i < size; ++i) value = (value << 8) | p[i];
    return value;
  }

  bool OffsetOf(quint64 index, quint64& offset) const {
    offset = Unsigned(mData + mOffsetTable + index * mOffsetSize, mOffsetSize);
    return offset >= 8 && offset < mOffsetTable;
  }

  // `count` bytes from `at` lie before the offset table.
  bool Fits(quint64 at, quint64 count) const {
    return at <= mOffsetTable && count <= mOffsetTable - at;
  }

  // The count of a collection, string or data: the marker's low nibble, or an integer object
  // after it when the nibble is 0xF. `at` moves past the count.
  bool Length(uchar marker, quint64& at, quint64& count) const {
    count = marker & 0x0F;
    if (count != 0x0F) return true;
    if (!Fits(at, 1)) return false;
    const uchar intMarker = mData[at];
    if ((intMarker & 0xF0) != 0x10) return false;
    const unsigned size = 1u << (intMarker & 0x0F);
    if (size > 8 || !Fits(at + 1, size)) return false;
    count = Unsigned(mData + at + 1, size);
    if (size == 8 && count > quint64(std::numeric_limits<qint64>::max())) return false;
    at += 1 + size;
    return true;
  }

  PlistRef Object(quint64 index, int depth) {
    if (index >= mObjectCount) return {};
    if (mUseTable) {
      if (mScalarTable[size_t(index)]) return mScalarTable[size_t(index)];
    } else if (const auto found = mScalars.find(index); found != mScalars.end()) {
      return found->second;
    }
    if (--mBudget < 0) return {};
    quint64 at = 0;
    if (!OffsetOf(index, at)) return {};
    const uchar marker = mData[at++];
    PlistRef value;
    switch (marker >> 4) {
      case 0x0:
        if (marker == 0x08) value = PlistObject::NewBoolean(false);
        if (marker == 0x09) value = PlistObject::NewBoolean(true);
        break;  // null, fill and the rest are outside the value model
      case 0x1:
        value = Integer(marker, at);
        break;
      case 0x2: {
        const unsigned size = 1u << (marker & 0x0F);
        if (size == 4 && Fits(at, 4)) {
          const quint32 bits = qFromBigEndian<quint32>(mData + at);
          float f;
          std::memcpy(&f, &bits, 4);
          value = PlistObject::NewReal(double(f));
        } else if (size == 8 && Fits(at, 8)) {
          const quint64 bits = qFromBigEndian<quint64>(mData + at);
          double d;
          std::memcpy(&d, &bits, 8);
          value = PlistObject::NewReal(d);
        }
        break;
      }
      case 0x3:
        if (marker == 0x33 && Fits(at, 8)) {
          const quint64 bits = qFromBigEndian<quint64>(mData + at);
          double d;
          std::memcpy(&d, &bits, 8);
          value = PlistObject::NewDate(d);
        }
        break;
      case 0x4: {
        quint64 count = 0;
        if (Length(marker, at, count) && Fits(at, count)) {
          value = PlistObject::NewData(QByteArray(reinterpret_cast<const char*>(mData + at),
                                                  qsizetype(count)));
        }
        break;
      }
      case 0x5: {
        quint64 count = 0;
        if (!Length(marker, at, count) || !Fits(at, count)) break;
        const char* text = reinterpret_cast<const char*>(mData + at);
        bool ascii = true;
        for (quint64 i = 0; i < count && ascii; ++i) ascii = uchar(text[i]) < 0x80;
        if (ascii) value = PlistObject::NewString(QString::fromLatin1(text, qsizetype(count)));
        break;
      }
      case 0x6: {
        quint64 count = 0;
        if (!Length(marker, at, count) || count > mOffsetTable / 2 || !Fits(at, count * 2)) break;
        QString text(qsizetype(count), Qt::Uninitialized);
        for (quint64 i = 0; i < count; ++i) {
          text[qsizetype(i)] = QChar(qFromBigEndian<quint16>(mData + at + 2 * i));
        }
        value = PlistObject::NewString(text);
        break;
      }
      case 0x8: {
        const unsigned size = (marker & 0x0F) + 1u;
        if (size <= 8 && Fits(at, size)) value = PlistObject::NewUid(Unsigned(mData + at, size));
        break;
      }
      case 0xA:
      case 0xD:
        return Collection(index, marker, at, depth);
      default:
        break;  // sets and unknown markers are outside the value model
    }
    if (value) {
      if (mUseTable) {
        mScalarTable[size_t(index)] = value;
      } else {
        mScalars.emplace(index, value);
      }
    }
    return value;
  }

  PlistRef Integer(uchar marker, quint64 at) const {
    const unsigned size = 1u << (marker & 0x0F);
    if (size > 16 || !Fits(at, size)) return {};
    if (size < 8) return PlistObject::NewInteger(qint64(Unsigned(mData + at, size)));
    if (size == 8) return PlistObject::NewInteger(qint64(Unsigned(mData + at, 8)));
    // Sixteen bytes, signed: what fits in 64 bits, read as signed or as the unsigned top range.
    const quint64 high = Unsigned(mData + at, 8);
    const quint64 low = Unsigned(mData + at + 8, 8);
    if (high == 0) return PlistObject::NewUnsigned(low);
    if (high == ~quint64(0) && low >= (quint64(1) << 63)) return PlistObject::NewInteger(qint64(low));
    return {};
  }

  // The read failed on the nesting limit alone, not on malformed bytes.
  bool mTooDeep = false;

  PlistRef Collection(quint64 index, uchar marker, quint64 at, int depth) {
    if (depth >= PlistCodec::kMaximumDepth) {
      mTooDeep = true;
      return {};
    }
    const bool dictionary = (marker >> 4) == 0xD;
    quint64 count = 0;
    if (!Length(marker, at, count)) return {};
    const quint64 refs = dictionary ? 2 : 1;
    if (count > mOffsetTable / (refs * mRefSize) || !Fits(at, count * refs * mRefSize)) return {};
    mBudget -= qint64(count);
    if (mBudget < 0) return {};
    mOnPath[size_t(index)] = true;
    PlistRef result = dictionary ? PlistObject::NewDictionary(false) : PlistObject::NewArray(false);
    result->Reserve(qsizetype(count));
    bool ok = true;
    for (quint64 i = 0; i < count && ok; ++i) {
      if (dictionary) {
        const quint64 keyRef = Unsigned(mData + at + i * mRefSize, mRefSize);
        const quint64 valueRef = Unsigned(mData + at + (count + i) * mRefSize, mRefSize);
        const PlistRef key = Child(keyRef, depth);
        if (!key || key->GetType() != PlistObject::Type::String) {
          ok = false;
          break;
        }
        const PlistRef value = Child(valueRef, depth);
        ok = bool(value);
        if (ok) result->Set(key->Text(), value);  // a repeated key: the last wins
      } else {
        const PlistRef value = Child(Unsigned(mData + at + i * mRefSize, mRefSize), depth);
        ok = bool(value);
        if (ok) result->Append(value);
      }
    }
    mOnPath[size_t(index)] = false;
    return ok ? result : PlistRef();
  }

  PlistRef Child(quint64 ref, int depth) {
    if (ref >= mObjectCount || mOnPath[size_t(ref)]) return {};  // out of range or a cycle
    return Object(ref, depth + 1);
  }

  const uchar* mData;
  quint64 mSize;
  unsigned mOffsetSize = 0;
  unsigned mRefSize = 0;
  quint64 mObjectCount = 0;
  quint64 mOffsetTable = 0;
  qint64 mBudget = 0;
  // Scalars are shared between their references; collections are built once per reference.
  // A map, not a table: the trailer's object count is the file's claim, not what is built.
  std::unordered_map<quint64, PlistRef> mScalars;
  std::vector<PlistRef> mScalarTable;
  bool mUseTable = false;
  std::vector<bool> mOnPath;
};

}  // namespace

namespace PlistCodec {

PlistRef ReadBinary(const QByteArray& bytes, ReadFailure* failure) {
  BinaryReader reader(bytes);
  PlistRef root = reader.Read();
  if (failure) *failure = root ? ReadFailure::None : reader.TooDeep() ? ReadFailure::TooDeep : ReadFailure::Malformed;
  return root;
}

}  // namespace PlistCodec
