/*
 * Escapes text in a single pass, byte by byte, without decoding it.
 */
#include "xml/model/XMLTextEscape.h"

namespace XMLTextEscape {

void AppendText(QByteArray& out, QByteArrayView text) {
  for (const char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '\r': out += "&#13;"; break;
      // Multi-byte UTF-8 characters pass through intact here, since their bytes are all 0x80 or
      // above.
      default: out += c;
    }
  }
}

}  // namespace XMLTextEscape
