#pragma once

#include <QByteArray>
#include <QByteArrayView>

// What the XML parser's serializer writes for a text node's UTF-8: "<", ">" and "&" as entity
// references and a carriage return as "&#13;" (read back raw, a parser would make it a line
// feed). Appended to out.
namespace XMLTextEscape {

void AppendText(QByteArray& out, QByteArrayView text);

}  // namespace XMLTextEscape
