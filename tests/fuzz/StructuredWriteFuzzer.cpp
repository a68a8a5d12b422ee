// The structured windows' writes: an edit of a JSON value or of an XML text, section or comment
// made twice with two values, the document in UTF-8 or (XML) in another encoding read and
// written through the converter. The two new sources differ only in one span, which lies in
// the edited value's place; outside it each holds the old source's bytes, and each reparses to
// the old tree with only the edited value changed. The input's first byte picks JSON or the XML
// encoding, the second the value edited; the rest is the document, in UTF-8. An XML element
// removed (the same byte picks it) leaves a document that reads as the old one without it, the
// texts on either side read as one.
#include "FuzzSupport.h"

#include "core/RuntimeException.h"
#include "json/JSONRowPath.h"
#include "json/model/JSONTree.h"
#include "tree/SourceSnapshotCache.h"
#include "tree/StructuredSourceTask.h"
#include "xml/XMLSourceTask.h"
#include "xml/model/XMLDocumentHandle.h"
#include "xml/model/XMLNodeRef.h"
#include "tree/edit/SourceTranscoding.h"
#include "json/edit/JSONSourceEditTask.h"
#include "xml/edit/XMLSourceEditTask.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

constexpr const char* kName = "structured_write";

const QString kValueA = QStringLiteral("\u00E4&b<");
const QString kValueB = QStringLiteral("zq");

struct Edited {
  std::optional<QByteArray> bytes;
  QString error;
  // The value was already the one asked for: the edit hands back no bytes and no refusal, and
  // the source stands as it was (the reparse below still holds it to the asked value).
  bool unchanged = false;
};

Edited Edit(ContentWork::SourceKind kind, ContentWork::TreeEdit request, const QString& value) {
  request.value = value;
  SourceSnapshotCache::Clear();
  JSONSourceEditTask jsonTask;
  XMLSourceEditTask xmlTask;
  SourceEditing& task = kind == ContentWork::SourceKind::JSON
                                       ? static_cast<SourceEditing&>(jsonTask)
                                       : xmlTask;
  ContentWork::TreeEditResult result;
  Edited out;
  try {
    task.PrepareTreeEdit(request, result);
    out.bytes = result.bytes;
    if (!out.bytes && result.error.isEmpty()) {
      out.bytes = request.treeBytes;
      out.unchanged = true;
    }
  } catch (const RuntimeException& e) {
    out.error = e.Message();
  }
  SourceSnapshotCache::Clear();
  return out;
}

// The bytes before and after the one span where two sources differ, in whole code units.
std::pair<qint64, qint64> Around(const QByteArray& x, const QByteArray& y, int unit) {
  qint64 prefix = 0;
  while (prefix < x.size() && prefix < y.size() && x.at(prefix) == y.at(prefix)) ++prefix;
  qint64 suffix = 0;
  while (suffix < x.size() - prefix && suffix < y.size() - prefix && x.at(x.size() - 1 - suffix) == y.at(y.size() - 1 - suffix))
    ++suffix;
  return {prefix - prefix % unit, suffix - suffix % unit};
}

// Both edits go through or neither (false). With a value span [from, to) of the old source,
// each new source differs from the old one only within it. Without one (from < 0), the two
// values begin and end with characters of their own, so the span where the new sources differ
// is the written value: outside it each holds the old source's bytes.
bool OneSpan(const QByteArray& old, const Edited& a, const Edited& b, qint64 from, qint64 to, int unit,
             const QString& what) {
  FUZZ_CHECK(a.bytes.has_value() == b.bytes.has_value(), kName,
             what + QStringLiteral(": one value edits, the other not: ") + a.error + b.error);
  if (!a.bytes) {
    FUZZ_CHECK(!a.error.isEmpty() && !b.error.isEmpty(), kName, what + QStringLiteral(": a refusal without a message"));
    return false;
  }
  if (from >= 0) {
    for (const Edited* edited : {&a, &b}) {
      if (edited->unchanged) continue;
      const QByteArray& x = *edited->bytes;
      const auto [prefix, suffix] = Around(old, x, unit);
      FUZZ_CHECK(prefix >= from && old.size() - suffix <= to, kName,
                 what + QStringLiteral(": the edit reaches past the value (%1..%2 of %3..%4)")
                            .arg(prefix)
                            .arg(old.size() - suffix)
                            .arg(from)
                            .arg(to));
    }
    return true;
  }
  const QByteArray& x = *a.bytes;
  const auto [prefix, suffix] = Around(x, *b.bytes, unit);
  FUZZ_CHECK(prefix + suffix <= old.size(), kName, what + QStringLiteral(": the new sources share more than the old one"));
  FUZZ_CHECK(old.left(prefix) == x.left(prefix) && old.right(suffix) == x.right(suffix), kName,
             what + QStringLiteral(": bytes outside the edit changed"));
  return true;
}

// ---- JSON ----------------------------------------------------------------------------------

void JSON(const QByteArray& text, unsigned pick) {
  JSONTree::ParseError error;
  const auto tree = JSONTree::Parse(text, error);
  if (!tree || tree->NodeCount() == 0) return;
  // Each value's path, and whether it is an object's member (a name before it in its object
  // makes the path name the first of them: such values are left out).
  std::vector<QString> paths(tree->NodeCount());
  std::vector<bool> member(tree->NodeCount(), false);
  std::vector<bool> reachable(tree->NodeCount(), false);
  paths[0] = QStringLiteral("$");
  reachable[0] = true;
  for (quint32 c = 0; c < tree->NodeCount(); ++c) {
    if (!tree->IsContainer(c)) continue;
    const bool object = tree->KindOf(c) == JSONTree::Kind::Object;
    std::vector<QByteArray> names;
    quint32 position = 0;
    for (quint32 k = tree->FirstChild(c); k < tree->NextSibling(c); k = tree->NextSibling(k), ++position) {
      member[k] = object;
      if (object) {
        const QByteArray key = tree->KeyBytes(k);
        QByteArray literal;
        JSONTree::AppendStringLiteral(literal, key.constData(), key.size());
        paths[k] = paths[c] + u'[' + QString::fromUtf8(literal) + u']';
        reachable[k] = reachable[c] && std::find(names.begin(), names.end(), key) == names.end();
        names.push_back(key);
      } else {
        paths[k] = paths[c] + u'[' + QString::number(position) + u']';
        reachable[k] = reachable[c];
      }
    }
  }
  const quint32 node = pick % tree->NodeCount();
  if (!reachable[node]) return;

  ContentWork::TreeEdit request;
  request.treeBytes = text;
  request.treeEncoding = QStringLiteral("UTF-8");
  request.path = paths[node];
  request.parts = JSONRowPath::Parts(paths[node]);
  request.action = ContentWork::TreeEditAction::Edit;
  request.replaceValue = true;
  request.nodeType = QStringLiteral("String");
  const QString at = QStringLiteral("JSON value ") + paths[node];
  const Edited a = Edit(ContentWork::SourceKind::JSON, request, kValueA);
  const Edited b = Edit(ContentWork::SourceKind::JSON, request, kValueB);
  if (!OneSpan(text, a, b, tree->ValueStart(node), tree->ValueEnd(node), 1, at)) return;

  // Every other value as it was; the edited one a string of the new value, its children gone.
  const quint32 gone = tree->NextSibling(node) - node - 1;
  for (const auto& [edited, value] : {std::pair{a.bytes, kValueA}, std::pair{b.bytes, kValueB}}) {
    JSONTree::ParseError again;
    const auto fresh = JSONTree::Parse(*edited, again);
    FUZZ_CHECK(fresh, kName, at + QStringLiteral(": the new text does not parse"));
    FUZZ_CHECK(fresh->NodeCount() == tree->NodeCount() - gone, kName, at + QStringLiteral(": other values"));
    for (quint32 i = 0; i < fresh->NodeCount(); ++i) {
      const quint32 o = i <= node ? i : i + gone;
      if (member[o]) FUZZ_CHECK(fresh->KeyBytes(i) == tree->KeyBytes(o), kName, at + QStringLiteral(": another name"));
      if (i == node) {
        FUZZ_CHECK(fresh->KindOf(i) == JSONTree::Kind::String && fresh->StringBytes(i) == value.toUtf8(), kName,
                   at + QStringLiteral(": the edited value reads otherwise"));
        continue;
      }
      FUZZ_CHECK(fresh->KindOf(i) == tree->KindOf(o) && fresh->ChildCount(i) == tree->ChildCount(o), kName,
                 at + QStringLiteral(": another value"));
      if (!fresh->IsContainer(i))
        FUZZ_CHECK(fresh->RawValue(i) == tree->RawValue(o), kName, at + QStringLiteral(": another value"));
    }
  }
}

// ---- XML -----------------------------------------------------------------------------------

struct Leaf {
  QString path;
  int kind;
};

void Leaves(const XMLNodeRef& element, const QString& path, std::vector<Leaf>& out, int depth) {
  if (depth > 64) return;
  qint64 i = 0;
  for (XMLNodeRef c = element.FirstChild(); c; c = c.Next(), ++i) {
    const QString at = (path.isEmpty() ? QString() : path + u'/') + QString::number(i);
    const int kind = c.Kind();
    if (kind == 3 || kind == 4 || kind == 8 || kind == 1) out.push_back({at, kind});
    if (c.IsElement()) Leaves(c, at, out, depth + 1);
  }
}

// An element's children as a reader sees them: texts (or sections) that meet read as one.
struct Seen {
  XMLNodeRef node;
  QByteArray content;
};

std::vector<Seen> Children(const XMLNodeRef& element, const QString& path, const QString& skip) {
  std::vector<Seen> out;
  qint64 i = 0;
  for (XMLNodeRef c = element.FirstChild(); c; c = c.Next(), ++i) {
    if (!skip.isEmpty() && (path.isEmpty() ? QString() : path + u'/') + QString::number(i) == skip) continue;
    const int kind = c.Kind();
    if ((kind == 3 || kind == 4) && !out.empty() && out.back().node.Kind() == kind) {
      out.back().content += c.Content();
      continue;
    }
    out.push_back({c, c.IsElement() ? QByteArray() : c.Content()});
  }
  return out;
}

void SameAttributes(const XMLNodeRef& before, const XMLNodeRef& after, const QString& path, const QString& what) {
  const auto oldAttributes = before.Attributes();
  const auto newAttributes = after.Attributes();
  FUZZ_CHECK(oldAttributes.size() == newAttributes.size(), kName, what + QStringLiteral(": other attributes at ") + path);
  for (size_t i = 0; i < oldAttributes.size(); ++i)
    FUZZ_CHECK(before.AttributeName(oldAttributes[i]) == after.AttributeName(newAttributes[i]) &&
                   before.AttributeValue(oldAttributes[i], 4096) == after.AttributeValue(newAttributes[i], 4096),
               kName, what + QStringLiteral(": other attributes at ") + path);
}

// The new document against the old one without the element at removed (a path of the old one).
void SameWithout(const XMLNodeRef& before, const XMLNodeRef& after, const QString& path, const QString& removed,
                 const QString& what, int depth) {
  FUZZ_CHECK(before.Kind() == after.Kind() && before.Name() == after.Name(), kName, what + QStringLiteral(": another node at ") + path);
  SameAttributes(before, after, path, what);
  if (depth > 64) return;
  const std::vector<Seen> was = Children(before, path, removed);
  const std::vector<Seen> is = Children(after, QString(), QString());
  FUZZ_CHECK(was.size() == is.size(), kName, what + QStringLiteral(": other children at ") + path);
  for (size_t i = 0; i < was.size(); ++i) {
    FUZZ_CHECK(was[i].node.Kind() == is[i].node.Kind() && was[i].content == is[i].content, kName,
               what + QStringLiteral(": another content in ") + path);
    if (!was[i].node.IsElement()) continue;
    // The old child's own path, for the removed element's place below it.
    qint64 index = 0;
    for (XMLNodeRef c = before.FirstChild(); c && !(c == was[i].node); c = c.Next()) ++index;
    SameWithout(was[i].node, is[i].node, (path.isEmpty() ? QString() : path + u'/') + QString::number(index), removed,
                what, depth + 1);
  }
}

// The new document node for node against the old, the edited leaf holding value.
void SameBut(const XMLNodeRef& before, const XMLNodeRef& after, const QString& path, const QString& leaf,
             const QString& value, const QString& what) {
  FUZZ_CHECK(before.Kind() == after.Kind() && before.Name() == after.Name(), kName, what + QStringLiteral(": another node at ") + path);
  if (path == leaf) {
    FUZZ_CHECK(after.Content() == value.toUtf8(), kName, what + QStringLiteral(": the edited value reads otherwise"));
    return;
  }
  FUZZ_CHECK(before.Content() == after.Content(), kName, what + QStringLiteral(": another content at ") + path);
  SameAttributes(before, after, path, what);
  XMLNodeRef a = before.FirstChild();
  XMLNodeRef b = after.FirstChild();
  qint64 i = 0;
  for (; a && b; a = a.Next(), b = b.Next(), ++i)
    SameBut(a, b, (path.isEmpty() ? QString() : path + u'/') + QString::number(i), leaf, value, what);
  FUZZ_CHECK(!a && !b, kName, what + QStringLiteral(": other children at ") + path);
}

struct Form {
  const char* encoding;
  QByteArray mark;
  int unit;
};

void Remove(XMLSourceTask& task, const XMLNodeRef& root, const QString& encoding, ContentWork::TreeEdit request,
            const QString& path, const Form& form) {
  request.path = path;
  request.action = ContentWork::TreeEditAction::Remove;
  const QString at = QStringLiteral("XML element %1 removed in %2").arg(path, QLatin1String(form.encoding));
  const Edited removed = Edit(ContentWork::SourceKind::XML, request, QString());
  if (!removed.bytes) {
    FUZZ_CHECK(!removed.error.isEmpty(), kName, at + QStringLiteral(": a refusal without a message"));
    return;
  }
  XMLDocumentHandle fresh;
  try {
    fresh = task.XMLRoot(*removed.bytes);
  } catch (const RuntimeException& e) {
    FuzzSupport::Fail(kName, at + QStringLiteral(": the new source does not parse: ") + e.Message());
  }
  SourceSnapshotCache::Clear();
  FUZZ_CHECK(fresh.Encoding() == encoding, kName, at + QStringLiteral(": another encoding"));
  SameWithout(root, fresh.Root(), QString(), path, at, 0);
}

void XML(const QByteArray& utf8, unsigned encodingChoice, unsigned pick) {
  static const Form forms[] = {{"UTF-8", QByteArray(), 1},
                               {"ISO-8859-1", QByteArray(), 1},
                               {"windows-1252", QByteArray(), 1},
                               {"UTF-16LE", QByteArray("\xFF\xFE"), 2},
                               {"UTF-16BE", QByteArray("\xFE\xFF"), 2}};
  const Form& form = forms[encodingChoice % 5];
  QByteArray source = utf8;
  if (encodingChoice % 5 != 0) {
    // The declaration names the encoding; a document with one of its own is taken as UTF-8 only.
    if (utf8.startsWith("<?xml") || utf8.startsWith("\xEF\xBB\xBF")) return;
    const QString declared = form.unit == 2 ? QStringLiteral("UTF-16") : QString::fromLatin1(form.encoding);
    const QByteArray text = "<?xml version=\"1.0\" encoding=\"" + declared.toLatin1() + "\"?>" + utf8;
    QByteArray encoded;
    if (!SourceTranscoding::Convert(text, QStringLiteral("UTF-8"), QString::fromLatin1(form.encoding), encoded)) return;
    source = form.mark + encoded;
  }
  XMLSourceTask task;
  SourceSnapshotCache::Clear();
  XMLDocumentHandle document;
  try {
    document = task.XMLRoot(source);
  } catch (const RuntimeException&) {
    SourceSnapshotCache::Clear();
    return;
  }
  SourceSnapshotCache::Clear();
  const XMLNodeRef root = document.Root();
  if (!root) return;
  std::vector<Leaf> nodes;
  Leaves(root, QString(), nodes, 0);
  std::vector<Leaf> leaves;
  std::vector<Leaf> elements;
  for (const Leaf& node : nodes) (node.kind == 1 ? elements : leaves).push_back(node);

  ContentWork::TreeEdit request;
  request.treeBytes = source;
  request.treeEncoding = document.Encoding().isEmpty() ? QStringLiteral("UTF-8") : document.Encoding();
  if (!elements.empty()) Remove(task, root, document.Encoding(), request, elements[pick % elements.size()].path, form);
  if (leaves.empty()) return;
  const Leaf& leaf = leaves[pick % leaves.size()];
  request.path = leaf.path;
  request.action = ContentWork::TreeEditAction::EditLeaf;
  const QString at = QStringLiteral("XML value %1 in %2").arg(leaf.path, QLatin1String(form.encoding));
  // A section or a comment cannot hold every character a text can; both values fit all three.
  const QString valueA = leaf.kind == 3 ? kValueA : QStringLiteral("\u00E4-b<");
  const Edited a = Edit(ContentWork::SourceKind::XML, request, valueA);
  const Edited b = Edit(ContentWork::SourceKind::XML, request, kValueB);
  if (!OneSpan(source, a, b, -1, -1, form.unit, at)) return;
  for (const auto& [edited, value] : {std::pair{a.bytes, valueA}, std::pair{b.bytes, kValueB}}) {
    XMLDocumentHandle fresh;
    try {
      fresh = task.XMLRoot(*edited);
    } catch (const RuntimeException& e) {
      FuzzSupport::Fail(kName, at + QStringLiteral(": the new source does not parse: ") + e.Message());
    }
    SourceSnapshotCache::Clear();
    FUZZ_CHECK(fresh.Encoding() == document.Encoding(), kName, at + QStringLiteral(": another encoding"));
    SameBut(root, fresh.Root(), QString(), leaf.path, value, at);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const unsigned form = FuzzSupport::Choice(data, size, 6);
  const unsigned pick = FuzzSupport::Choice(data, size, 256);
  const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
  if (form == 0) JSON(text, pick);
  else XML(text, form - 1, pick);
  return 0;
}
