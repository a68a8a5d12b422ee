/*
 * Reads "/"-separated child positions strictly, so that a position has one spelling only. Parts
 * returns the numbers alone, while Resolve follows them from a root node, and both rely on
 * CanonicalStep to judge each step.
 */
#include "xml/XMLRowPath.h"

#include "core/RuntimeException.h"

#include <limits>

namespace {

// The canonical form of one path step: the decimal text of its (possibly negative) value.
bool CanonicalStep(QStringView part, qint64& value) {
  if (part.isEmpty() || part.size() > 20) return false;
  qsizetype i = 0;
  bool negative = false;
  if (part.at(0) == u'-') {
    negative = true;
    i = 1;
    if (part.size() == 1) return false;
  }
  if (part.size() - i > 1 && part.at(i) == u'0') return false;
  if (negative && part.size() == 2 && part.at(1) == u'0') return false;  // "-0" reads back as "0"
  qint64 v = 0;
  for (; i < part.size(); ++i) {
    const QChar c = part.at(i);
    if (c < u'0' || c > u'9') return false;
    const qint64 d = c.unicode() - u'0';
    // Tests before multiplying, so v never overflows: at v = 922337203685477580 a final digit 7
    // still fits, but 8 is refused.
    if (v > (std::numeric_limits<qint64>::max() - d) / 10) return false;
    v = v * 10 + d;
  }
  value = negative ? -v : v;
  return true;
}

}  // namespace

namespace XMLRowPath {

QList<qint64> Parts(const QString& path) {
  QList<qint64> parts;
  if (path.isEmpty()) return parts;
  for (QStringView part : QStringView(path).split(u'/')) {
    qint64 value = 0;
    // An empty step, as in "1//2" or after a trailing "/", is refused here, and so is a negative
    // one, which CanonicalStep alone would accept.
    if (!CanonicalStep(part, value) || value < 0)
      throw RuntimeException(QStringLiteral("The selected XML path is invalid."));
    parts.append(value);
  }
  return parts;
}

XMLNodeRef Resolve(XMLNodeRef root, const QString& path) {
  if (path.isEmpty()) return root;
  XMLNodeRef current = root;
  for (QStringView part : QStringView(path).split(u'/')) {
    qint64 value = 0;
    if (!current || !CanonicalStep(part, value)) throw RuntimeException(QStringLiteral("The selected XML path is unavailable."));
    XMLNodeRef child = current.ChildAt(value);
    if (!child) throw RuntimeException(QStringLiteral("The selected XML node is unavailable."));
    current = child;
  }
  return current;
}

}  // namespace XMLRowPath
