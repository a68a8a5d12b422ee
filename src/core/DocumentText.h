#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Text taken out of documents, databases and names. Only the first bytes of a file can be a
// byte-order mark (the readers drop it there); inside a document, in a key, a value, a table
// name or an element's text, U+FEFF is a character like any other and must stay.
namespace DocumentText {

// UTF-8 to text, keeping a leading U+FEFF (QString::fromUtf8 drops it as a byte-order mark).
QString FromUtf8(QByteArrayView bytes);
inline QString FromUtf8(const char* bytes, qsizetype size) { return FromUtf8(QByteArrayView(bytes, size)); }
// A zero-ended string (libxml2, the SQLite library); null gives empty text.
QString FromUtf8(const char* text);
inline QString FromUtf8(const QByteArray& bytes) { return FromUtf8(QByteArrayView(bytes)); }

// The largest cut at or below units that ends at a whole character: a surrogate pair is never
// split.
qsizetype WholeCut(const QString& text, qsizetype units);
// The text's first units UTF-16 units, or fewer, ending at a whole character.
QString LeftWhole(const QString& text, qsizetype units);

}  // namespace DocumentText
