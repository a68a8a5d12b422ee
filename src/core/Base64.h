#pragma once

#include <QByteArray>

#include <optional>

// Base64 (the standard alphabet, with padding), read three ways, in one place.
namespace Base64 {

// Accepted only in its one canonical form: no white space, padding exactly as the length needs,
// the spare bits of the last group zero. False (bytes empty) otherwise.
bool DecodeCanonical(const QByteArray& text, QByteArray& bytes);

// The alphabet and "=" only, padding where it may stand (it may be left off); nullopt
// otherwise.
std::optional<QByteArray> DecodeStrict(const QByteArray& text);

// Whatever decodes: characters outside the alphabet are passed over.
QByteArray DecodeLenient(const QByteArray& text);

// The Base64 of bytes appended to out.
void Append(QByteArray& out, const QByteArray& bytes);

}  // namespace Base64
