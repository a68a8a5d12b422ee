#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The byte-order marks of the Unicode forms, in one table.
namespace ByteOrderMark {

enum class Form { UTF8, UTF16LE, UTF16BE, UTF32LE, UTF32BE };

struct Mark {
  Form form;
  QByteArrayView bytes;
  const char* name;  // the iconv name of the form
};

// The mark data starts with; null when none. A UTF-32LE mark begins with the UTF-16LE one and
// is taken as UTF-32LE.
const Mark* Find(QByteArrayView data);

// The mark of a form.
QByteArray Of(Form form);

}  // namespace ByteOrderMark
