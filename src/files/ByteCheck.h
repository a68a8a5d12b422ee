#pragma once

#include <QByteArrayView>
#include <QString>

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

// The SHA-256 signatures of the bytes that loads and saves of this run hashed, by the check of
// the same bytes (the latest few): a file whose check is known has that signature, so a later
// look at it hashes it with the fast check alone. Any thread.
namespace KnownSignatures {
void Remember(const QString& check, const QString& hex);
// The signature for check; empty when it is not known.
QString Find(const QString& check);
bool Any();
}  // namespace KnownSignatures

}  // namespace Files
