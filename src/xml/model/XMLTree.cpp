#include "xml/model/XMLTree.h"

#include "xml/model/XMLValueExpansion.h"

#include <QHash>

#include <algorithm>
#include <cstring>

// What the built tree answers: names, values, text, ranges and the search's first possible match.
// It is built in XMLTreeBuilder.cpp; the copies an edit makes are in XMLTreeEdits.cpp.

bool XMLTree::Blank(const char* text, qsizetype length) {
  for (qsizetype i = 0; i < length; ++i)
    if (text[i] != ' ' && text[i] != '\t' && text[i] != '\n' && text[i] != '\r') return false;
  return true;
}

QByteArray XMLTree::Range(quint32 start, quint32 length) const {
  if (length & kOwn) return QByteArray::fromRawData(mOwnText.constData() + start, length & ~kOwn);
  return QByteArray::fromRawData(mSource.constData() + start, length);
}

QByteArray XMLTree::NameBytes(quint32 node) const {
  const Kind kind = KindOf(node);
  if (kind != Kind::Element && kind != Kind::Instruction && kind != Kind::EntityReference) return QByteArray();
  return mNames[NameId(node)];
}

QString XMLTree::Name(quint32 node) const {
  const Kind kind = KindOf(node);
  if (kind != Kind::Element && kind != Kind::Instruction && kind != Kind::EntityReference) return QString();
  return mNameTexts[NameId(node)];
}

const char* XMLTree::FallbackName(Fallback reason) {
  switch (reason) {
    case Fallback::None: return "none";
    case Fallback::TooManyNames: return "too many names";
    case Fallback::TooManyNodes: return "too many nodes";
    case Fallback::TextTooLong: return "a text of 2 GB or more";
    case Fallback::EntityLimit: return "a parser limit with entities declared";
  }
  return "";
}

void XMLTree::SplitValue(const QByteArray& raw, const std::function<void(const QByteArray&)>& text,
                         const std::function<void(const QByteArray&)>& reference) {
  QByteArray pending;
  qsizetype at = 0;
  while (at < raw.size()) {
    const qsizetype amp = raw.indexOf('&', at);
    if (amp < 0) {
      pending.append(raw.constData() + at, raw.size() - at);
      break;
    }
    pending.append(raw.constData() + at, amp - at);
    const qsizetype semicolon = raw.indexOf(';', amp);
    if (semicolon < 0) {
      pending.append(raw.constData() + amp, raw.size() - amp);
      break;
    }
    const QByteArray name = raw.mid(amp + 1, semicolon - amp - 1);
    at = semicolon + 1;
    if (name == "#38") {
      pending.append('&');
      continue;
    }
    if (!pending.isEmpty()) text(pending);
    pending.clear();
    reference(name);
  }
  if (!pending.isEmpty()) text(pending);
}

QByteArray XMLTree::AttributeValue(const Attribute& attribute) const {
  if (!HasReferences(attribute)) return Range(attribute.start, attribute.length);
  // Bounded as the full document's expansion is when asked for a whole value.
  return AttributeValueText(attribute, qsizetype(1) << 24).toUtf8();
}

XMLValueExpansion::Lookup XMLTree::EntityLookup() const {
  return [this](const QByteArray& name) {
    XMLValueExpansion::Entity found;
    auto it = mEntities.constFind(name);
    if (it != mEntities.constEnd()) {
      if (it->hasContent) found.content = it->content.constData();
      found.predefined = it->predefined;
      return found;
    }
    // The predefined entities a document type does not declare again.
    static const QHash<QByteArray, const char*> predefined{
        {"lt", "<"}, {"gt", ">"}, {"amp", "&"}, {"apos", "'"}, {"quot", "\""}};
    if (const char* text = predefined.value(name, nullptr)) {
      found.content = text;
      found.predefined = true;
    }
    return found;
  };
}

QString XMLTree::ReferenceText(quint32 node, qsizetype limit, const std::function<bool()>& cancelled) const {
  if (KindOf(node) != Kind::EntityReference) return QString();
  XMLValueExpansion value(limit, EntityLookup(), cancelled);
  value.Reference(NameBytes(node));
  return value.Value();
}

QString XMLTree::AttributeValueText(const Attribute& attribute, qsizetype limit, const std::function<bool()>& cancelled) const {
  XMLValueExpansion value(limit, EntityLookup(), cancelled);
  SplitValue(
      Range(attribute.start, attribute.length),
      [&](const QByteArray& text) {
        if (!value.Full()) value.Text(text.constData(), text.size());
      },
      [&](const QByteArray& name) {
        if (!value.Full()) value.Reference(name);
      });
  return value.Value();
}

QByteArray XMLTree::TextBytes(quint32 node) const {
  if (IsElement(node)) return QByteArray();
  const Node n = mNodes[node];
  return Range((n.y & kOwn) ? n.x : SourceStart(node), n.y);
}

quint32 XMLTree::AttributeCount(quint32 node) const {
  if (!IsElement(node) || !mNodes.HasSide(node)) return 0;
  quint32 n = 1;
  for (quint32 i = mNodes.SideAt(node); !(mAttributes[i].name & kLast); ++i) ++n;
  return n;
}

size_t XMLTree::MemoryBytes() const {
  size_t names = 0;
  for (const QByteArray& name : mNames) names += static_cast<size_t>(name.capacity()) * 3 + sizeof(QByteArray) + sizeof(QString) + 64;
  return mNodes.MemoryBytes() + mAttributes.MemoryBytes() + names +
         static_cast<size_t>(mOwnText.capacity());
}

namespace {

// Finds the lower-case ASCII needle in the text without regard to ASCII case; outcome -1 when a
// byte past ASCII turns up first (the answer would not be certain), 1 when found (at gets where),
// 0 when not.
int FindFolded(const QByteArray& text, const QByteArray& needle, qsizetype* at = nullptr) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.constData());
  const qsizetype n = text.size();
  const qsizetype m = needle.size();
  const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
  const auto* q = reinterpret_cast<const unsigned char*>(needle.constData());
  const unsigned char first = q[0];
  const unsigned char other = first >= 'a' && first <= 'z' ? static_cast<unsigned char>(first - 32) : first;
  qsizetype i = 0;
  while (i < n) {
    // Eight bytes at a time while none is past ASCII or can start the needle.
    while (i + 8 <= n) {
      quint64 word;
      std::memcpy(&word, p + i, 8);
      if (word & 0x8080808080808080ull) break;
      const quint64 ones = 0x0101010101010101ull;
      const quint64 a = word ^ (ones * first), b = word ^ (ones * other);
      const auto zero = [&](quint64 v) { return ((v - ones) & ~v & 0x8080808080808080ull) != 0; };
      if (zero(a) || zero(b)) break;
      i += 8;
    }
    const qsizetype stop = std::min(n, i + 8);
    for (; i < stop; ++i) {
      if (p[i] & 0x80) return -1;
      if (lower(p[i]) != first || i + m > n) continue;
      qsizetype k = 1;
      while (k < m && lower(p[i + k]) == q[k]) ++k;
      if (k == m) {
        if (at) *at = i;
        return 1;
      }
    }
  }
  return 0;
}

}  // namespace

quint32 XMLTree::FirstPossibleMatch(const QString& query) const {
  // A node's search text joins its parts with spaces, so each part of the query between white
  // space lies within one part of the node's: one part found nowhere is a search without hits.
  const QString folded = query.toCaseFolded();
  if (folded.size() != query.size()) return 0;
  quint32 bound = 0;
  QByteArray piece;
  // kNone: absent; 0: present beyond the source, or cannot tell; else: first place in the
  // source, plus one.
  const auto place = [&]() -> quint32 {
    if (piece.isEmpty()) return 0;
    int found = FindFolded(mOwnText, piece);
    if (found != 0) return 0;
    for (const QByteArray& name : mNames) {
      found = FindFolded(name, piece);
      if (found != 0) return 0;
    }
    for (const Entity& entity : mEntities) {
      found = FindFolded(entity.content, piece);
      if (found != 0) return 0;
    }
    for (const char* label : {"#text", "#cdata-section", "#comment", "?"})
      if (FindFolded(QByteArray(label), piece) == 1) return 0;
    qsizetype at = 0;
    found = FindFolded(mSource, piece, &at);
    if (found < 0) return 0;
    if (found == 0) return kNone;
    return static_cast<quint32>(std::min<qsizetype>(at + 1, kNone - 1));
  };
  for (qsizetype i = 0; i <= folded.size(); ++i) {
    if (i < folded.size() && !query.at(i).isSpace()) {
      if (folded.at(i).unicode() >= 0x80) return 0;
      piece.append(static_cast<char>(folded.at(i).unicode()));
      continue;
    }
    const quint32 answer = place();
    if (answer == kNone) return kNone;
    bound = std::max(bound, answer);
    piece.clear();
  }
  // The part starts at bound - 1: a range holding it ends after that.
  return bound == 0 ? 0 : bound - 1;
}

quint32 XMLTree::SourceEnd(quint32 node) const {
  const Node n = mNodes[node];
  if (!IsElement(node)) return (n.y & kOwn) ? 0 : SourceStart(node) + n.y;
  if (n.y == kNone) return 0;
  quint32 end = 0;
  for (quint32 i = n.y;; ++i) {
    const Attribute& a = mAttributes[i];
    if (!(a.length & kOwn)) end = std::max(end, a.start + a.length);
    if (a.name & kLast) break;
  }
  return end;
}

quint32 XMLTree::FirstAttributeFrom(quint32 node) const {
  for (quint32 n = node; n < NodeCount(); ++n)
    if (IsElement(n) && mNodes.HasSide(n)) return mNodes.SideAt(n);
  return mAttributes.size();
}

quint32 XMLTree::NameId(const QByteArray& name) const {
  for (size_t i = 0; i < mNames.size(); ++i)
    if (mNames[i] == name) return static_cast<quint32>(i);
  return kNone;
}
