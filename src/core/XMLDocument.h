#pragma once

#include <QByteArray>
#include <QString>

#include "core/XMLNode.h"

// Builds and parses XML documents. Outside XML is parsed with no network access, no DTD
// loading and no entity substitution.
namespace XMLDocument {

// A new empty document.
XMLNode Create();

// Parses UTF-16 text (read as UTF-8 whatever its declaration says); on failure a null node and
// the parser's error number.
XMLNode ParseText(const QString& text, int& errorCode);
// Parses bytes whose encoding the document declares.
XMLNode ParseBytes(const QByteArray& bytes, int& errorCode);

// An element of `document`; raises XMLException for a name XML cannot hold (it must be an
// XML name without a colon).
XMLNode CreateElement(const XMLNode& document, const QString& name);
XMLNode CreateTextNode(const XMLNode& document, const QString& text);

// True when `name` can be an element name.
bool IsValidElementName(const QString& name);

// The document's text, with the XML declaration.
QString ToString(const XMLNode& document);

}  // namespace XMLDocument
