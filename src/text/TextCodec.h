#pragma once

#include "text/TextEncodingRegistry.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Strict converters between bytes and text for the five document encodings. Qt's own decoders
// let encoded surrogates, unpaired surrogates and odd trailing bytes through; these refuse them,
// so that a file that opens also saves back to the very same bytes.
namespace TextCodec {

// Converts bytes (without a byte-order mark) to text; False, with text untouched, when the
// bytes are not valid in the encoding. Every byte is valid in the two single-byte encodings.
bool Decode(TextEncoding encoding, QByteArrayView bytes, QString& text);

// Converts text to bytes; False when the encoding cannot hold some character, or the text holds
// an unpaired surrogate (which no encoding holds).
bool Encode(TextEncoding encoding, QStringView text, QByteArray& bytes);

}  // namespace TextCodec
