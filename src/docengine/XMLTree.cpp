#include "docengine/XMLTree.h"

#include "core/DocumentText.h"
#include "docengine/XMLChunkReader.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>
#include <libxml/xmlerror.h>

#include <QHash>

#include <cstring>
#include <limits>
#include <unordered_map>

struct XMLTreeBuilder {
  struct Open {
    quint32 node;
    quint32 last;  // last child so far, kNone before the first
  };

  XMLTree& tree;
  xmlParserCtxtPtr context = nullptr;
  const std::atomic<bool>* abandoned = nullptr;
  std::vector<Open> open;
  bool rootDone = false;
  bool needsDocument = false;
  bool failed = false;
  bool sawError = false;
  QString* firstError = nullptr;
  // Element names by the parser's interned prefix and local name; instruction targets by text.
  struct PairHash {
    size_t operator()(const std::pair<const xmlChar*, const xmlChar*>& p) const {
      return std::hash<const void*>()(p.first) * 31 + std::hash<const void*>()(p.second);
    }
  };
  std::unordered_map<std::pair<const xmlChar*, const xmlChar*>, quint32, PairHash> byPointers;
  QHash<QByteArray, quint32> byText;

  explicit XMLTreeBuilder(XMLTree& t) : tree(t) {}

  static XMLTreeBuilder& Of(void* ctx) {
    return *static_cast<XMLTreeBuilder*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
  }

  void Stop(bool needDocument) {
    if (needDocument) needsDocument = true;
    failed = true;
    xmlStopParser(context);
  }

  bool Abandoned() {
    if (abandoned && abandoned->load(std::memory_order_relaxed)) {
      Stop(false);
      return true;
    }
    return false;
  }

  quint32 Intern(const QByteArray& name) {
    auto it = byText.constFind(name);
    if (it != byText.constEnd()) return *it;
    const quint32 id = static_cast<quint32>(tree.mNames.size());
    if (id > XMLTree::kNameMask) {
      Stop(true);
      return 0;
    }
    tree.mNames.push_back(name);
    byText.insert(name, id);
    return id;
  }

  quint32 ElementName(const xmlChar* prefix, const xmlChar* local) {
    const auto key = std::make_pair(prefix, local);
    auto it = byPointers.find(key);
    if (it != byPointers.end()) return it->second;
    QByteArray name;
    if (prefix) name.append(reinterpret_cast<const char*>(prefix)).append(':');
    name.append(reinterpret_cast<const char*>(local));
    const quint32 id = Intern(name);
    byPointers.emplace(key, id);
    return id;
  }

  // The source offset of text the parser hands over, when it is the source's own bytes: the
  // pointer lies in the input buffer and the source's bytes there are the delivered text (an
  // input read through an encoding converter, or text the parser changed, fails the
  // comparison). delivered is the text itself when at is only where it may stand.
  bool SourceRange(const xmlChar* at, qsizetype length, quint32& start, const xmlChar* delivered = nullptr) const {
    xmlParserInputPtr input = context->input;
    if (!input || !input->base || !at || at < input->base || at + length > input->end) return false;
    const qint64 offset = static_cast<qint64>(input->consumed) + (at - input->base);
    if (offset < 0 || offset + length > tree.mSource.size()) return false;
    if (std::memcmp(tree.mSource.constData() + offset, delivered ? delivered : at, static_cast<size_t>(length)) != 0)
      return false;
    start = static_cast<quint32>(offset);
    return true;
  }

  // A text range for what the parser handed over, from the source when it can be.
  void Range(const xmlChar* at, qsizetype length, const xmlChar* alternative, quint32& start, quint32& size) {
    if (SourceRange(at, length, start) || (alternative && SourceRange(alternative, length, start, at))) {
      size = static_cast<quint32>(length);
      return;
    }
    start = static_cast<quint32>(tree.mOwnText.size());
    tree.mOwnText.append(reinterpret_cast<const char*>(at), length);
    size = static_cast<quint32>(length) | XMLTree::kOwn;
  }

  static quint32 Code(XMLTree::Kind kind) {
    switch (kind) {
      case XMLTree::Kind::Element: return 0;
      case XMLTree::Kind::Text: return 1;
      case XMLTree::Kind::CDATA: return 2;
      case XMLTree::Kind::Instruction: return 3;
      case XMLTree::Kind::Comment: return 4;
    }
    return 0;
  }

  quint32 Add(XMLTree::Kind kind, quint32 name) {
    if (tree.mNodes.size() >= XMLTree::kNone - 1) {
      Stop(true);
      return XMLTree::kNone;
    }
    const quint32 index = tree.mNodes.size();
    tree.mNodes.push_back({(Code(kind) << XMLTree::kKindShift) | name, XMLTree::kNone, XMLTree::kNone});
    if (!open.empty()) {
      Open& parent = open.back();
      if (parent.last == XMLTree::kNone) tree.mNodes[parent.node].bits |= XMLTree::kChildren;
      parent.last = index;
    }
    return index;
  }

  static bool Blank(const char* text, qsizetype length) {
    for (qsizetype i = 0; i < length; ++i)
      if (text[i] != ' ' && text[i] != '\t' && text[i] != '\n' && text[i] != '\r') return false;
    return true;
  }

  // Texts and CDATA sections join the previous child of the same kind, as the parser's own
  // tree joins them.
  void AddText(XMLTree::Kind kind, const xmlChar* text, int length, int closing) {
    if (open.empty() || failed || length < 0) return;
    if (Abandoned()) return;
    const quint32 last = open.back().last;
    if (last != XMLTree::kNone && tree.KindOf(last) == kind) {
      XMLTree::Node& node = tree.mNodes[last];
      const quint32 size = node.y & ~XMLTree::kOwn;
      if (static_cast<qint64>(size) + length >= XMLTree::kOwn) {
        Stop(true);
        return;
      }
      const bool own = (node.y & XMLTree::kOwn) != 0;
      quint32 at = 0;
      if (!own && SourceRange(text, length, at) && at == node.x + size) {
        node.y += static_cast<quint32>(length);
      } else {
        if (!own) {
          const quint32 start = static_cast<quint32>(tree.mOwnText.size());
          tree.mOwnText.append(tree.mSource.constData() + node.x, size);
          node.x = start;
        }
        tree.mOwnText.append(reinterpret_cast<const char*>(text), length);
        node.y = (size + static_cast<quint32>(length)) | XMLTree::kOwn;
      }
      if ((node.bits & XMLTree::kBlank) && !Blank(reinterpret_cast<const char*>(text), length))
        node.bits &= ~XMLTree::kBlank;
      return;
    }
    const quint32 index = Add(kind, 0);
    if (index == XMLTree::kNone) return;
    XMLTree::Node& node = tree.mNodes[index];
    // Sections the parser copied out end just before their closing delimiter.
    const xmlChar* inSource = context->input && context->input->cur ? context->input->cur - closing - length : nullptr;
    Range(text, length, closing ? inSource : nullptr, node.x, node.y);
    if (kind == XMLTree::Kind::Text && Blank(reinterpret_cast<const char*>(text), length)) node.bits |= XMLTree::kBlank;
  }

  static void StartElement(void* ctx, const xmlChar* local, const xmlChar* prefix, const xmlChar*, int namespaceCount,
                           const xmlChar** namespaces, int attributeCount, int defaulted, const xmlChar** attributes) {
    XMLTreeBuilder& b = Of(ctx);
    if (b.failed || b.Abandoned()) return;
    if (b.rootDone || defaulted > 0) return b.Stop(true);
    const quint32 index = b.Add(XMLTree::Kind::Element, b.ElementName(prefix, local));
    if (index == XMLTree::kNone || b.failed) return;
    // xml:space of the nearest element naming preserve or default; other values pass it on.
    bool preserve = !b.open.empty() && b.tree.Preserves(b.open.back().node);
    if (attributeCount > 0 || namespaceCount > 0) b.tree.mNodes[index].y = b.tree.mAttributes.size();
    for (int i = 0; i < namespaceCount; ++i) {
      const xmlChar* declared = namespaces[2 * i];
      const xmlChar* target = namespaces[2 * i + 1];
      XMLTree::Attribute declaration{b.Intern(QByteArray(declared ? reinterpret_cast<const char*>(declared) : "")) |
                                         XMLTree::kDeclaration, 0, 0};
      if (b.failed) return;
      const QByteArray text(target ? reinterpret_cast<const char*>(target) : "");
      declaration.start = static_cast<quint32>(b.tree.mOwnText.size());
      declaration.length = static_cast<quint32>(text.size()) | XMLTree::kOwn;
      b.tree.mOwnText.append(text);
      if (i == namespaceCount - 1 && attributeCount == 0) declaration.name |= XMLTree::kLast;
      b.tree.mAttributes.push_back(declaration);
    }
    if (attributeCount > 0) {
      for (int i = 0; i < attributeCount; ++i) {
        const xmlChar** a = attributes + 5 * i;
        XMLTree::Attribute attribute{b.ElementName(a[1], a[0]), 0, 0};
        if (b.failed) return;
        const qsizetype length = a[4] - a[3];
        if (std::memchr(a[3], '&', static_cast<size_t>(length))) {
          // With references left unexpanded the parser hands an ampersand over as "&#38;";
          // anything else would be an entity's, which only the full document holds.
          QByteArray value(reinterpret_cast<const char*>(a[3]), length);
          for (qsizetype at = value.indexOf('&'); at >= 0; at = value.indexOf('&', at + 1)) {
            if (value.mid(at, 5) != "&#38;") return b.Stop(true);
            value.remove(at + 1, 4);
          }
          attribute.start = static_cast<quint32>(b.tree.mOwnText.size());
          attribute.length = static_cast<quint32>(value.size()) | XMLTree::kOwn;
          b.tree.mOwnText.append(value);
        } else {
          b.Range(a[3], length, nullptr, attribute.start, attribute.length);
        }
        if (i == attributeCount - 1) attribute.name |= XMLTree::kLast;
        b.tree.mAttributes.push_back(attribute);
        if (a[2] && std::strcmp(reinterpret_cast<const char*>(a[2]), reinterpret_cast<const char*>(XML_XML_NAMESPACE)) == 0 &&
            std::strcmp(reinterpret_cast<const char*>(a[0]), "space") == 0) {
          const QString value = DocumentText::FromUtf8(b.tree.AttributeValue(attribute)).left(16);
          if (value.compare(QLatin1String("preserve"), Qt::CaseInsensitive) == 0) preserve = true;
          else if (value.compare(QLatin1String("default"), Qt::CaseInsensitive) == 0) preserve = false;
        }
      }
    }
    if (preserve) b.tree.mNodes[index].bits |= XMLTree::kPreserve;
    b.open.push_back({index, XMLTree::kNone});
  }

  static void EndElement(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    XMLTreeBuilder& b = Of(ctx);
    if (b.failed || b.open.empty()) return;
    const Open closed = b.open.back();
    b.open.pop_back();
    if (closed.last != XMLTree::kNone) b.tree.mNodes[closed.last].bits |= XMLTree::kLastChild;
    b.tree.mNodes[closed.node].x = b.tree.mNodes.size();
    if (b.open.empty()) {
      b.tree.mNodes[closed.node].bits |= XMLTree::kLastChild;
      b.rootDone = true;
    }
  }

  static void Characters(void* ctx, const xmlChar* text, int length) {
    Of(ctx).AddText(XMLTree::Kind::Text, text, length, 0);
  }

  static void CDATABlock(void* ctx, const xmlChar* text, int length) {
    Of(ctx).AddText(XMLTree::Kind::CDATA, text, length, 3);
  }

  static void Comment(void* ctx, const xmlChar* text) {
    XMLTreeBuilder& b = Of(ctx);
    if (b.failed || b.open.empty() || b.Abandoned()) return;
    const quint32 index = b.Add(XMLTree::Kind::Comment, 0);
    if (index == XMLTree::kNone) return;
    const qsizetype length = text ? static_cast<qsizetype>(std::strlen(reinterpret_cast<const char*>(text))) : 0;
    const xmlChar* inSource = b.context->input && b.context->input->cur ? b.context->input->cur - 3 - length : nullptr;
    b.Range(text, length, inSource, b.tree.mNodes[index].x, b.tree.mNodes[index].y);
  }

  static void Instruction(void* ctx, const xmlChar* target, const xmlChar* data) {
    XMLTreeBuilder& b = Of(ctx);
    if (b.failed || b.open.empty() || b.Abandoned()) return;
    const quint32 name = b.Intern(QByteArray(reinterpret_cast<const char*>(target)));
    if (b.failed) return;
    const quint32 index = b.Add(XMLTree::Kind::Instruction, name);
    if (index == XMLTree::kNone) return;
    const qsizetype length = data ? static_cast<qsizetype>(std::strlen(reinterpret_cast<const char*>(data))) : 0;
    const xmlChar* inSource = b.context->input && b.context->input->cur ? b.context->input->cur - 2 - length : nullptr;
    b.Range(data ? data : reinterpret_cast<const xmlChar*>(""), length, inSource, b.tree.mNodes[index].x,
            b.tree.mNodes[index].y);
    if (!data) b.tree.mNodes[index].bits |= XMLTree::kBlank;
  }

  static void Reference(void* ctx, const xmlChar*) { Of(ctx).Stop(true); }
  static void Subset(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) { Of(ctx).Stop(true); }
  // Only the first report is kept, for the caller to tell a limit from a fault; the messages a
  // user sees come from the full document's parse.
  static void Error(void* ctx, xmlErrorPtr error) {
    XMLTreeBuilder& b = Of(ctx);
    if (!b.firstError || b.sawError || !error) return;
    b.sawError = true;
    *b.firstError = error->message ? QString::fromUtf8(error->message).trimmed() : QString();
  }
};


std::shared_ptr<const XMLTree> XMLTree::Parse(const QByteArray& bytes, int options, const std::atomic<bool>* abandoned,
                                              Outcome& outcome, QString* firstError) {
  outcome = Outcome::Refused;
  if (bytes.size() >= std::numeric_limits<int>::max()) return nullptr;
  // A document type may declare entities, defaults and the like that only the full document
  // holds; such documents are rare, and short to look for.
  if (bytes.contains("<!DOCTYPE") || bytes.contains("<!ENTITY")) {
    outcome = Outcome::NeedsDocument;
    return nullptr;
  }
  auto tree = std::make_shared<XMLTree>();
  tree->mSource = bytes;
  XMLTreeBuilder builder(*tree);
  builder.abandoned = abandoned;
  builder.firstError = firstError;
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (!context) return nullptr;
  builder.context = context;
  context->_private = &builder;
  xmlSAXHandler* sax = context->sax;
  sax->startElementNs = XMLTreeBuilder::StartElement;
  sax->endElementNs = XMLTreeBuilder::EndElement;
  sax->characters = XMLTreeBuilder::Characters;
  sax->ignorableWhitespace = XMLTreeBuilder::Characters;
  sax->cdataBlock = XMLTreeBuilder::CDATABlock;
  sax->comment = XMLTreeBuilder::Comment;
  sax->processingInstruction = XMLTreeBuilder::Instruction;
  sax->reference = XMLTreeBuilder::Reference;
  sax->internalSubset = XMLTreeBuilder::Subset;
  sax->externalSubset = XMLTreeBuilder::Subset;
  sax->serror = XMLTreeBuilder::Error;
  XMLChunkReader reader{&bytes, 0, abandoned};
  // The parser's own document holds nothing but the prolog's facts (the encoding); it is freed
  // here.
  xmlDocPtr document = xmlCtxtReadIO(context, XMLChunkReader::Read, XMLChunkReader::Close, &reader, nullptr, nullptr, options);
  const bool wellFormed = context->wellFormed;
  if (document && document->encoding)
    tree->mEncoding = QString::fromUtf8(reinterpret_cast<const char*>(document->encoding));
  if (document) xmlFreeDoc(document);
  xmlFreeParserCtxt(context);
  if (abandoned && abandoned->load()) {
    outcome = Outcome::Cancelled;
    return nullptr;
  }
  if (builder.needsDocument) {
    outcome = Outcome::NeedsDocument;
    return nullptr;
  }
  if (builder.failed || !document || !wellFormed || tree->mNodes.empty() || !builder.rootDone) return nullptr;
  tree->mOwnText.squeeze();
  tree->mNameTexts.reserve(tree->mNames.size());
  for (const QByteArray& name : tree->mNames) tree->mNameTexts.push_back(DocumentText::FromUtf8(name));
  outcome = Outcome::Built;
  return tree;
}

QByteArray XMLTree::Range(quint32 start, quint32 length) const {
  if (length & kOwn) return QByteArray::fromRawData(mOwnText.constData() + start, length & ~kOwn);
  return QByteArray::fromRawData(mSource.constData() + start, length);
}

QByteArray XMLTree::NameBytes(quint32 node) const {
  const Kind kind = KindOf(node);
  if (kind != Kind::Element && kind != Kind::Instruction) return QByteArray();
  return mNames[NameId(node)];
}

QString XMLTree::Name(quint32 node) const {
  const Kind kind = KindOf(node);
  if (kind != Kind::Element && kind != Kind::Instruction) return QString();
  return mNameTexts[NameId(node)];
}

QByteArray XMLTree::TextBytes(quint32 node) const {
  if (IsElement(node)) return QByteArray();
  return Range(mNodes[node].x, mNodes[node].y);
}

quint32 XMLTree::AttributeCount(quint32 node) const {
  if (!IsElement(node) || mNodes[node].y == kNone) return 0;
  quint32 n = 1;
  for (quint32 i = mNodes[node].y; !(mAttributes[i].name & kLast); ++i) ++n;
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
// byte past ASCII turns up first (the answer would not be certain), 1 when found, 0 when not.
int FindFolded(const QByteArray& text, const QByteArray& needle) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.constData());
  const qsizetype n = text.size();
  const qsizetype m = needle.size();
  const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
  const auto* q = reinterpret_cast<const unsigned char*>(needle.constData());
  for (qsizetype i = 0; i < n; ++i) {
    if (p[i] & 0x80) return -1;
    if (lower(p[i]) != q[0] || i + m > n) continue;
    qsizetype k = 1;
    while (k < m && lower(p[i + k]) == q[k]) ++k;
    if (k == m) return 1;
  }
  return 0;
}

}  // namespace

bool XMLTree::SurelyLacks(const QString& query) const {
  // A node's search text joins its parts with spaces, so each part of the query between white
  // space lies within one part of the node's: one part found nowhere is a search without hits.
  const QString folded = query.toCaseFolded();
  if (folded.size() != query.size()) return false;
  QByteArray piece;
  const auto absent = [&]() -> int {  // 1: absent, 0: present, -1: cannot tell
    if (piece.isEmpty()) return 0;
    int found = 0;
    for (const QByteArray* text : {&mSource, &mOwnText}) {
      found = FindFolded(*text, piece);
      if (found != 0) return found < 0 ? -1 : 0;
    }
    for (const QByteArray& name : mNames) {
      found = FindFolded(name, piece);
      if (found != 0) return found < 0 ? -1 : 0;
    }
    for (const char* label : {"#text", "#cdata-section", "#comment", "?"})
      if (FindFolded(QByteArray(label), piece) == 1) return 0;
    return 1;
  };
  for (qsizetype i = 0; i <= folded.size(); ++i) {
    if (i < folded.size() && !query.at(i).isSpace()) {
      if (folded.at(i).unicode() >= 0x80) return false;
      piece.append(static_cast<char>(folded.at(i).unicode()));
      continue;
    }
    const int answer = absent();
    if (answer != 0) return answer == 1;
    piece.clear();
  }
  return false;
}
