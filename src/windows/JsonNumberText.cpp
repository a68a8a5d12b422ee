/*
 * Matches text against one of two fully anchored patterns, each built once.
 */
#include "windows/JsonNumberText.h"

#include <QRegularExpression>

namespace JsonNumberText {

bool ValidJSONNumber(const QString& text, bool partial) {
  static const QRegularExpression complete(QStringLiteral(R"(\A-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?\z)"));
  // "-" and "01." pass here but fail the complete pattern; ".5" fails both.
  static const QRegularExpression growing(QStringLiteral(R"(\A(-?|-?[0-9]+(\.[0-9]*)?([eE][+-]?[0-9]*)?)\z)"));
  return (partial ? growing : complete).match(text).hasMatch();
}

}  // namespace JsonNumberText
