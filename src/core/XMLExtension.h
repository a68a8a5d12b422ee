#pragma once

#include <QString>
#include <QVariant>

#include <optional>

#include "core/XMLNode.h"

class Dictionary;

// A Dictionary of typed values as XML in which every element names its value's type, and back.
// Lossy by design: keys become XML-friendly names, Doubles keep two decimals, Integers read
// back as Doubles, Nil entries are dropped and files come back as references.
namespace XMLExtension {

// "" for a Nil value. Raises RuntimeException (13371337) for an object it cannot write and
// XMLException for a key that no XML name can hold.
QString AsXMLStringBRV(const QVariant& dictionary);
QString AsXMLStringBRV(const Dictionary& dictionary);

// Nothing when the text is empty or not XML (the failure is logged).
std::optional<Dictionary> AsDictionaryFromXMLStringBRV(const QString& text);

void ToXMLStringBRV_ProcessDataType(XMLNode parent, const QString& key, const QVariant& value);
QVariant FromXMLBRV_ParseNode(const XMLNode& element);
QString SanitizeXMLKeyBRV(const QString& key);
QVariantList VariantArrayFromAnyArray(const QVariant& value);

// Appends <name>text</name> to the parent; the name is taken as given and must be a valid
// element name (else XMLException). Raises NilObjectException without a document.
void SetString(XMLNode parent, const QString& name, const QString& text, bool urlEncode);

}  // namespace XMLExtension
