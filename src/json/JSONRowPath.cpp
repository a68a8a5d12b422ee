/*
 * Converts between path text such as $["a"][3] and a list of typed steps, and follows such steps
 * down a parsed tree. In the list a QString is a member name, a qint64 an array index and a
 * quint32 a member's position in its object. Parts reads text into steps, Of writes them back and
 * Resolve walks them. Bad paths and steps that lead nowhere raise RuntimeException, whereas
 * cancelling ends the work quietly with what was reached so far.
 */
#include "json/JSONRowPath.h"

#include "core/DocumentText.h"
#include "core/RuntimeException.h"

#include <algorithm>
#include <limits>

namespace {

// Canonical decimal of a non-negative 64-bit integer, or -1.
qint64 CanonicalIndex(QStringView digits) {
  // The largest qint64, 9223372036854775807, has 19 digits, so anything longer cannot fit.
  if (digits.isEmpty() || digits.size() > 19) return -1;
  // "0" is accepted but "01" is not, so each index has a single spelling.
  if (digits.size() > 1 && digits.front() == u'0') return -1;
  qint64 value = 0;
  for (QChar c : digits) {
    if (c < u'0' || c > u'9') return -1;
    const qint64 d = c.unicode() - u'0';
    // Tested before multiplying, so the value never overflows: after 922337203685477580 a digit of
    // 7 is still accepted, while 8 lowers the bound to 922337203685477579 and is refused.
    if (value > (std::numeric_limits<qint64>::max() - d) / 10) return -1;
    value = value * 10 + d;
  }
  return value;
}

}  // namespace

namespace JSONRowPath {

QVariantList Parts(const QString& path, const std::function<bool()>& cancelled) {
  if (!path.startsWith(u'$')) throw RuntimeException(QStringLiteral("The selected JSON path is unavailable."));
  QVariantList parts;
  const qsizetype length = path.size();
  qsizetype p = 1;
  // "$" alone skips the loop and gives an empty list, which Resolve answers with the root. After a
  // cancel the list may be cut short, so the caller has to check for that itself.
  while (p < length && !(cancelled && cancelled())) {
    if (path.at(p) != u'[') throw RuntimeException(QStringLiteral("The selected JSON path is invalid."));
    ++p;
    const qsizetype s = p;
    if (s < length && path.at(s) == u'"') {
      p = s + 1;
      // Tracks a backslash so that the quote after it does not end the name. A "]" inside the
      // quotes is likewise just part of the name.
      bool escaped = false;
      bool closed = false;
      bool plain = true;
      while (p < length && !closed) {
        const QChar c = path.at(p);
        if (escaped) {
          escaped = false;
        } else if (c == u'\\') {
          escaped = true;
          plain = false;
        } else if (c == u'"') {
          closed = true;
        } else if (c.unicode() < 0x20) {
          plain = false;
        }
        ++p;
      }
      if (!closed) throw RuntimeException(QStringLiteral("The selected JSON key is incomplete."));
      // Here p is one past the closing quote. In $["ab"] s is 2 and p is 6, so the body starts at
      // 3 and is 6 - 2 - 2 = 2 characters long.
      const QStringView body = QStringView(path).mid(s + 1, p - s - 2);
      if (plain) {
        parts.append(body.toString());
      } else {
        // Escapes and control characters go through the parser, which words its own failures.
        const QByteArray literal = QByteArray("[") + QStringView(path).mid(s, p - s).toUtf8() + "]";
        JSONTree::ParseError error;
        auto tree = JSONTree::Parse(literal, error);
        if (!tree) throw RuntimeException(error.message);
        // The literal was wrapped in brackets, so node 0 is the array and node 1 must be its
        // single string.
        if (tree->ChildCount(0) != 1 || tree->KindOf(1) != JSONTree::Kind::String)
          throw RuntimeException(QStringLiteral("The selected JSON key is invalid."));
        parts.append(DocumentText::FromUtf8(tree->StringBytes(1)));
      }
    } else {
      while (p < length && path.at(p) != u']') ++p;
      // An empty "[]", a sign as in "[-1]" and a leading zero all come back as -1 and are refused.
      const qint64 index = CanonicalIndex(QStringView(path).mid(s, p - s));
      if (index < 0) throw RuntimeException(QStringLiteral("The selected JSON array path is invalid."));
      parts.append(QVariant::fromValue<qint64>(index));
    }
    // Both kinds of step end here, so a missing bracket, or text between the closing quote and the
    // bracket, is caught for either.
    if (p >= length || path.at(p) != u']') throw RuntimeException(QStringLiteral("The selected JSON path is incomplete."));
    ++p;
  }
  return parts;
}

JSONValue Resolve(const JSONValue& root, const QVariantList& parts, const std::function<bool()>& cancelled) {
  return Resolve(root, parts, cancelled, nullptr);
}

JSONValue Resolve(const JSONValue& root, const QVariantList& parts, const std::function<bool()>& cancelled,
                  StepCursor* cursor) {
  JSONValue current = root;
  size_t step = 0;
  // The child at a position, from where the cursor stood at this step when that is on the way.
  const auto childAt = [&](quint32 parent, quint32 position) {
    if (!cursor) return current.tree->ChildAt(parent, position);
    // The cursor has one slot for each depth, so moving along one level leaves the places
    // remembered above it intact.
    if (cursor->steps.size() <= step) cursor->steps.resize(step + 1);
    StepCursor::Step& at = cursor->steps[step];
    quint32 child = 0;
    // Siblings are followed forwards only. With position 4 remembered, asking for 6 takes two
    // steps, while asking for 3 searches from the parent again. Walking rows in order thus costs
    // one step for each row.
    if (at.tree == current.tree.get() && at.parent == parent && at.position <= position) {
      child = at.child;
      for (quint32 i = at.position; i < position; ++i) child = current.tree->NextSibling(child);
    } else {
      child = current.tree->ChildAt(parent, position);
    }
    at = {current.tree.get(), parent, position, child};
    return child;
  };
  for (const QVariant& part : parts) {
    // A cancel answers the node reached so far, not null, so the caller must not take it for the
    // target.
    if (cancelled && cancelled()) return current;
    const bool isKey = part.typeId() == QMetaType::QString;
    if (part.typeId() == QMetaType::UInt) {
      // A member by its place among the object's members: duplicate names stay apart.
      if (current.IsNull() || current.Kind() != JSONTree::Kind::Object)
        throw RuntimeException(QStringLiteral("The selected JSON object is unavailable."));
      const quint32 position = part.toUInt();
      // childAt does not check its position, so the bound has to be tested first.
      if (position >= current.tree->ChildCount(current.index))
        throw RuntimeException(QStringLiteral("The selected JSON key is unavailable."));
      current.index = childAt(current.index, position);
    } else if (isKey) {
      if (current.IsNull() || current.Kind() != JSONTree::Kind::Object)
        throw RuntimeException(QStringLiteral("The selected JSON object is unavailable."));
      // Names are compared as UTF-8 bytes, so the key is converted once before the members are
      // searched.
      const QByteArray key = part.toString().toUtf8();
      const JSONTree& tree = *current.tree;
      quint32 child = tree.FirstChild(current.index);
      bool found = false;
      // Among duplicate members the first in source order answers, as in the sorted rows.
      for (quint32 i = 0; i < tree.ChildCount(current.index); ++i, child = tree.NextSibling(child)) {
        if (tree.KeyEquals(child, key)) {
          found = true;
          break;
        }
      }
      if (!found) throw RuntimeException(QStringLiteral("The selected JSON key is unavailable."));
      current.index = child;
    } else {
      if (current.IsNull() || current.Kind() != JSONTree::Kind::Array)
        throw RuntimeException(QStringLiteral("The selected JSON array is unavailable."));
      // The range is tested in 64 bits before the value is narrowed: 4294967296 is refused here,
      // where a cast to quint32 would have turned it into 0.
      const qint64 n = part.toLongLong();
      if (n < 0 || n >= static_cast<qint64>(current.tree->ChildCount(current.index)))
        throw RuntimeException(QStringLiteral("The selected JSON item is unavailable."));
      current.index = childAt(current.index, static_cast<quint32>(n));
    }
    ++step;
  }
  return current;
}

QString KeyLiteral(const QString& key) {
  // Most keys need no escape: quote them as they are.
  const bool plain = std::none_of(key.cbegin(), key.cend(), [](QChar c) {
    // These are the same characters that make Parts send a name through the parser, so a name
    // quoted as it stands is also read back as it stands. Change both together.
    return c.unicode() < 0x20 || c == u'"' || c == u'\\';
  });
  if (plain) return u'"' + key + u'"';
  const QByteArray utf8 = key.toUtf8();
  QByteArray out;
  JSONTree::AppendStringLiteral(out, utf8.constData(), utf8.size());
  return DocumentText::FromUtf8(out);
}

QString Step(const QVariant& part) {
  // Anything but a string is written as a bare number. A member's position therefore looks like an
  // array index in the text, and Parts reads it as one; keep the list of steps where the
  // difference matters.
  return u'[' + (part.typeId() == QMetaType::QString ? KeyLiteral(part.toString()) : QString::number(part.toLongLong())) +
         u']';
}

QString Of(const QVariantList& parts) {
  // An empty list gives "$", the root, which Parts turns back into an empty list.
  QString path = QStringLiteral("$");
  for (const QVariant& part : parts) path += Step(part);
  return path;
}

}  // namespace JSONRowPath
