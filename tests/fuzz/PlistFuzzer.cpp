// Property lists, both forms: whatever reads, written back in its own form and read again is
// the same value, and writing that value again gives the same bytes; written in the other form
// (which may hold less: XML dates are whole seconds) it reads back and writes the same bytes
// again. A read builds no more element slots than the codec's budget for a file of that size.
// The value shared in a chain of arrays is refused by the binary writer or reads back as itself.
#include "FuzzSupport.h"

#include "core/plist/PlistCodec.h"

#include <cmath>
#include <vector>

namespace {

constexpr const char* kName = "plist";

// Element slots of the value as built (a shared collection counts at every reference).
qint64 Slots(const PlistRef& root) {
  qint64 total = 0;
  std::vector<const PlistObject*> stack{root.get()};
  while (!stack.empty()) {
    const PlistObject* value = stack.back();
    stack.pop_back();
    if (!value->IsCollection()) continue;
    const qsizetype count = value->Count();
    total += count;
    for (qsizetype i = 0; i < count; ++i) {
      stack.push_back(value->GetType() == PlistObject::Type::Array ? value->At(i).get() : value->ValueAt(i).get());
    }
  }
  return total;
}

bool SameReal(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// PlistObject::Equal, but a NaN equals a NaN: the forms keep them, IEEE comparison does not.
bool Same(const PlistRef& a, const PlistRef& b) {
  using T = PlistObject::Type;
  if (a->GetType() != b->GetType()) return false;
  switch (a->GetType()) {
    case T::Date: return SameReal(a->AbsoluteTime(), b->AbsoluteTime());
    case T::Number:
      if (a->IsReal() && b->IsReal()) return SameReal(a->RealValue(), b->RealValue());
      return PlistObject::Equal(a, b);
    case T::Array:
      if (a->Count() != b->Count()) return false;
      for (qsizetype i = 0; i < a->Count(); ++i)
        if (!Same(a->At(i), b->At(i))) return false;
      return true;
    case T::Dictionary:
      if (a->Count() != b->Count()) return false;
      for (qsizetype i = 0; i < a->Count(); ++i) {
        const PlistRef other = b->Get(a->KeyAt(i));
        if (!other || !Same(a->ValueAt(i), other)) return false;
      }
      return true;
    default: return PlistObject::Equal(a, b);
  }
}

void RoundTrip(const PlistRef& value, bool binary, bool ownForm) {
  QByteArray first;
  const bool written = binary ? PlistCodec::WriteBinary(value, first) : PlistCodec::WriteXML(value, first, PlistCodec::Dialect::Standard);
  if (!written) {
    // XML cannot hold everything a binary file can; the binary form holds all that reads.
    FUZZ_CHECK(!binary, kName, QStringLiteral("the binary writer refused a value the reader built"));
    return;
  }
  const PlistRef again = binary ? PlistCodec::ReadBinary(first, nullptr)
                                : PlistCodec::ReadXML(first, PlistCodec::Dialect::Standard, nullptr);
  FUZZ_CHECK(again, kName, QStringLiteral("what was written does not read back (%1)").arg(binary ? "binary" : "XML"));
  FUZZ_CHECK(!ownForm || Same(value, again), kName,
             QStringLiteral("read back as another value (%1) from:\n").arg(binary ? "binary" : "XML") +
                 QString::fromUtf8(binary ? first.toHex() : first).left(4000));
  QByteArray second;
  FUZZ_CHECK(binary ? PlistCodec::WriteBinary(again, second) : PlistCodec::WriteXML(again, second, PlistCodec::Dialect::Standard), kName,
             QStringLiteral("the second write refused"));
  FUZZ_CHECK(first == second, kName, QStringLiteral("the second write differs (%1)").arg(binary ? "binary" : "XML"));
}

// A value whose collections are shared, as only the codec's API builds one: `links` arrays,
// each holding the next twice, around the value read. The binary writer keeps one object per
// collection, so the file may be small while its reading builds 2^links copies: the writer
// refuses it, or writes what its reader reads back.
void SharedRoundTrip(const PlistRef& value, int links) {
  PlistRef chain = value;
  for (int i = 0; i < links; ++i) {
    PlistRef outer = PlistObject::NewArray();
    outer->Append(chain);
    outer->Append(chain);
    chain = outer;
  }
  QByteArray bytes;
  if (!PlistCodec::WriteBinary(chain, bytes)) return;
  const PlistRef back = PlistCodec::ReadBinary(bytes, nullptr);
  FUZZ_CHECK(back, kName,
             QStringLiteral("a value of shared collections was written as %1 bytes its reader refuses").arg(bytes.size()));
  FUZZ_CHECK(Same(chain, back), kName, QStringLiteral("a value of shared collections read back as another value"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = FuzzSupport::Bytes(data, size);
  const bool binary = bytes.startsWith(PlistCodec::kBinaryMagic);
  const PlistRef value = binary ? PlistCodec::ReadBinary(bytes, nullptr)
                                : PlistCodec::ReadXML(bytes, PlistCodec::Dialect::Standard, nullptr);
  if (!value) return 0;
  FUZZ_CHECK(Slots(value) <= PlistCodec::kExtraValueBudget + qint64(size), kName,
             QStringLiteral("%1 element slots built from %2 bytes").arg(Slots(value)).arg(size));
  RoundTrip(value, true, binary);
  RoundTrip(value, false, !binary);
  SharedRoundTrip(value, size > 0 ? int(data[size - 1] % 24) : 0);
  return 0;
}
