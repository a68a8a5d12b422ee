#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

class Dictionary;

// The on-disk form of a preference domain: an XML property list whose root is a dictionary.
namespace PreferenceFileFormat {

// Nesting deeper than this is refused on reading and writing.
inline constexpr int kMaximumDepth = 256;

// The property-list form of a value: integers become qint64, maps Dictionary, string lists
// QVariantList, null dates and unsupported kinds an invalid QVariant. Containers are converted
// member by member; a member that cannot be stored is dropped. Nesting beyond the limit makes
// the whole value invalid.
QVariant Normalize(const QVariant& value);

// XML property-list text of a dictionary. False (with a message) for nesting beyond the limit.
bool Write(const Dictionary& root, QByteArray& text, QString& message);

// Reads text made by Write (or by any writer of XML property lists without entities).
bool Read(const QByteArray& text, Dictionary& root, QString& message);

}  // namespace PreferenceFileFormat
