/*
 * Makes the label, path, steps and values of a container's child rows on demand from the parsed
 * tree. FillRow asks for the label first, because the path and the step are both built from it.
 */
#include "json/JSONChildRows.h"

#include "core/DocumentText.h"
#include "json/JSONRowPath.h"
#include "json/JSONSourceTask.h"

#include <QStringBuilder>

#include <cstring>

QString JSONChildRows::IndexLabel(quint32 index) {
  // Ten digits hold the largest quint32, 4294967295. They are gathered last digit first and
  // written out backwards.
  char16_t digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char16_t>(u'0' + index % 10);
    index /= 10;
  } while (index);
  QString step(n + 2, Qt::Uninitialized);
  QChar* out = step.data();
  *out++ = u'[';
  while (n) *out++ = QChar(digits[--n]);
  *out = u']';
  return step;
}

QString JSONChildRows::Label(qsizetype row) const {
  if (!Members) return IndexLabel(static_cast<quint32>(row));
  const quint32 node = Nodes[static_cast<size_t>(row)];
  qsizetype start = 0;
  qsizetype length = 0;
  Tree->KeyRange(node, start, length);
  const char* body = Tree->Text().constData() + start;
  // Most names have no escape: decode them where they stand.
  if (!std::memchr(body, '\\', static_cast<size_t>(length))) return DocumentText::FromUtf8(body, length);
  return DocumentText::FromUtf8(Tree->KeyBytes(node));
}

QString JSONChildRows::Path(qsizetype, const QString& label) const {
  if (!Members) return ParentPath + label;
  // The name is quoted and escaped so that JSONRowPath::Parts can read it back; an array label
  // already has its brackets.
  return ParentPath % u'[' % JSONRowPath::KeyLiteral(label) % u']';
}

QVariant JSONChildRows::Step(qsizetype row, const QString& label) const {
  // The type of the value matters as much as its number: JSONRowPath::Resolve takes qint64 as an
  // array index and quint32 as a member's position.
  if (!Members) return QVariant::fromValue<qint64>(row);
  if (StepsByPosition(row)) return QVariant::fromValue<quint32>(Positions[static_cast<size_t>(row)]);
  return QVariant(label);
}

void JSONChildRows::FillRow(qsizetype row, SourceNodeRow& out) const {
  out.label = Label(row);
  out.path = Path(row, out.label);
  out.parts.reserve(ParentParts.size() + 1);
  out.parts.append(ParentParts);
  out.parts.append(Step(row, out.label));
  JSONSourceTask::FillJSONRow(out, Value(row));
}
