#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>

namespace Files {

// A fast 128-bit hash of bytes (XXH3), seeded afresh in every run so that no one can make other
// bytes that give the same check. It only tells, within this run, whether bytes are those seen
// before: it is never stored, nor compared with a check of another run. Signatures that are
// stored or kept across runs stay SHA-256.
class ByteCheck {
 public:
  ByteCheck();
  ~ByteCheck();
  ByteCheck(const ByteCheck&) = delete;
  ByteCheck& operator=(const ByteCheck&) = delete;

  void Add(QByteArrayView bytes);
  // 32 upper-case hexadecimal digits.
  QString FinishHex();
  static QString HexOf(QByteArrayView bytes);

 private:
  struct State;
  std::unique_ptr<State> mState;
};

class PendingSignature;

// The SHA-256 signatures of the bytes that loads and saves of this run hashed, by the check of
// the same bytes (the latest few): a file whose check is known has that signature, so a later
// look at it hashes it with the fast check alone. Any thread.
namespace KnownSignatures {
void Remember(const QString& check, const QString& hex);
// The same for bytes held in memory whose signature is worked out when first asked for. Only
// their holders keep the bytes: once those let them go, a signature not worked out by then is
// no longer known.
void Remember(const QString& check, const std::shared_ptr<const PendingSignature>& pending);
// The signature for check, a pending one worked out here; empty when it is not known or
// cancelled said stop.
QString Find(const QString& check, const std::function<bool()>& cancelled = {});
bool Any();
}  // namespace KnownSignatures

}  // namespace Files
