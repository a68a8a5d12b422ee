#include "docengine/XMLTree.h"

#include "core/DocumentText.h"
#include "docengine/XMLChunkReader.h"
#include "docengine/XMLValueExpansion.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/hash.h>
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
  XMLTree::Fallback fallback = XMLTree::Fallback::None;
  bool declaresEntities = false;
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
  // Each referenced entity's replacement text, held once in the tree's own text.
  QHash<QByteArray, std::pair<quint32, quint32>> entityTexts;

  explicit XMLTreeBuilder(XMLTree& t) : tree(t) {}

  static XMLTreeBuilder& Of(void* ctx) {
    return *static_cast<XMLTreeBuilder*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
  }

  void Stop(bool needDocument, XMLTree::Fallback reason = XMLTree::Fallback::None) {
    if (needDocument) {
      needsDocument = true;
      if (fallback == XMLTree::Fallback::None) fallback = reason;
    }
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
      Stop(true, XMLTree::Fallback::TooManyNames);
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
    // Through a converter the buffer holds the converted text, whose offsets are not the
    // source's: a short text can still meet equal bytes there by chance.
    if (input->buf && input->buf->encoder) return false;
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

  // The source offset the parser reads at, when it reads the source's own bytes.
  bool ReadingAt(qint64& offset) const {
    xmlParserInputPtr input = context->input;
    if (!input || !input->base || !input->cur || (input->buf && input->buf->encoder)) return false;
    offset = static_cast<qint64>(input->consumed) + (input->cur - input->base);
    return offset > 0 && offset <= tree.mSource.size();
  }

  // The document element's start tag: the parser stands at its closing '>' or "/>"; a start tag
  // holds no '<' but its first.
  void NoteRootOpen(quint32 node) {
    qint64 at = 0;
    if (!ReadingAt(at) || at >= tree.mSource.size()) return;
    const char* text = tree.mSource.constData();
    if (text[at] != '>' && !(text[at] == '/' && at + 1 < tree.mSource.size() && text[at + 1] == '>')) return;
    qint64 open = at;
    while (open > 0 && text[open] != '<') --open;
    const QByteArray& name = tree.mNames[tree.NameId(node)];
    if (text[open] != '<' || open + 1 + name.size() > at || std::memcmp(text + open + 1, name.constData(), name.size()) != 0) return;
    tree.mRootOpen = static_cast<quint32>(open);
  }

  // ... and its end: the parser stands just past the tag's '>'.
  void NoteRootFinish() {
    qint64 at = 0;
    if (tree.mRootOpen == XMLTree::kNone || !ReadingAt(at) || at <= tree.mRootOpen || tree.mSource.at(at - 1) != '>') {
      tree.mRootOpen = XMLTree::kNone;
      return;
    }
    tree.mRootFinish = static_cast<quint32>(at);
  }

  static quint32 Code(XMLTree::Kind kind) {
    switch (kind) {
      case XMLTree::Kind::Element: return 0;
      case XMLTree::Kind::Text: return 1;
      case XMLTree::Kind::CDATA: return 2;
      case XMLTree::Kind::Instruction: return 3;
      case XMLTree::Kind::Comment: return 4;
      case XMLTree::Kind::EntityReference: return 5;
    }
    return 0;
  }

  quint32 Add(XMLTree::Kind kind, quint32 name) {
    if (tree.mNodes.size() >= XMLTree::kNone - 1) {
      Stop(true, XMLTree::Fallback::TooManyNodes);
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
        Stop(true, XMLTree::Fallback::TextTooLong);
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

  // The parser reads an entity's replacement text the first time it is referenced with a
  // context of its own and these same handlers; that text belongs to the entity, and the
  // parser's own handlers build it there, as they do for the full document.
  bool InEntity(void* ctx) const { return ctx != context; }

  static void StartElement(void* ctx, const xmlChar* local, const xmlChar* prefix, const xmlChar* uri, int namespaceCount,
                           const xmlChar** namespaces, int attributeCount, int defaulted, const xmlChar** attributes) {
    XMLTreeBuilder& b = Of(ctx);
    if (b.InEntity(ctx))
      return xmlSAX2StartElementNs(ctx, local, prefix, uri, namespaceCount, namespaces, attributeCount, defaulted,
                                   attributes);
    if (b.failed || b.Abandoned()) return;
    if (b.rootDone) return b.Stop(true);
    // Attributes the document type defaults come last; the full document leaves them out (its
    // namespace declarations it keeps).
    attributeCount -= std::max(defaulted, 0);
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
          // With references left unexpanded the parser hands an ampersand over as "&#38;" and
          // an entity's reference as "&name;": the latter is kept as delivered and expanded when
          // asked for, the former is the character.
          QByteArray value(reinterpret_cast<const char*>(a[3]), length);
          bool references = false;
          for (qsizetype at = value.indexOf('&'); at >= 0; at = value.indexOf('&', at + 1)) {
            if (value.mid(at, 5) != "&#38;") {
              references = true;
              break;
            }
          }
          if (!references) {
            for (qsizetype at = value.indexOf('&'); at >= 0; at = value.indexOf('&', at + 1)) value.remove(at + 1, 4);
          } else {
            attribute.name |= XMLTree::kReferences;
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
          const QString value = XMLTree::HasReferences(attribute) ? b.ExpandedNow(attribute, 16)
                                                                   : DocumentText::FromUtf8(b.tree.AttributeValue(attribute)).left(16);
          if (value.compare(QLatin1String("preserve"), Qt::CaseInsensitive) == 0) preserve = true;
          else if (value.compare(QLatin1String("default"), Qt::CaseInsensitive) == 0) preserve = false;
        }
      }
    }
    if (preserve) b.tree.mNodes[index].bits |= XMLTree::kPreserve;
    if (b.open.empty()) b.NoteRootOpen(index);
    b.open.push_back({index, XMLTree::kNone});
  }

  // A value's expansion while the parse runs: the entities stand in the parser's document.
  QString ExpandedNow(const XMLTree::Attribute& attribute, qsizetype limit) const {
    xmlDocPtr document = context->myDoc;
    const std::function<bool()> never;
    XMLValueExpansion value(
        limit,
        [document](const QByteArray& name) {
          XMLValueExpansion::Entity found;
          if (xmlEntityPtr entity = document ? xmlGetDocEntity(document, reinterpret_cast<const xmlChar*>(name.constData())) : nullptr) {
            found.content = reinterpret_cast<const char*>(entity->content);
            found.predefined = entity->etype == XML_INTERNAL_PREDEFINED_ENTITY;
          }
          return found;
        },
        never);
    XMLTree::SplitValue(
        tree.RawAttributeValue(attribute), [&](const QByteArray& text) { value.Text(text.constData(), text.size()); },
        [&](const QByteArray& name) { value.Reference(name); });
    return value.Value();
  }

  static void EndElement(void* ctx, const xmlChar* local, const xmlChar* prefix, const xmlChar* uri) {
    XMLTreeBuilder& b = Of(ctx);
    if (b.InEntity(ctx)) return xmlSAX2EndElementNs(ctx, local, prefix, uri);
    if (b.failed || b.open.empty()) return;
    const Open closed = b.open.back();
    b.open.pop_back();
    if (closed.last != XMLTree::kNone) b.tree.mNodes[closed.last].bits |= XMLTree::kLastChild;
    b.tree.mNodes[closed.node].x = b.tree.mNodes.size();
    if (b.open.empty()) {
      b.tree.mNodes[closed.node].bits |= XMLTree::kLastChild;
      b.rootDone = true;
      b.NoteRootFinish();
    }
  }

  static void Characters(void* ctx, const xmlChar* text, int length) {
    XMLTreeBuilder& b = Of(ctx);
    if (b.InEntity(ctx)) return xmlSAX2Characters(ctx, text, length);
    b.AddText(XMLTree::Kind::Text, text, length, 0);
  }

  static void CDATABlock(void* ctx, const xmlChar* text, int length) {
    XMLTreeBuilder& b = Of(ctx);
    if (b.InEntity(ctx)) return xmlSAX2CDataBlock(ctx, text, length);
    b.AddText(XMLTree::Kind::CDATA, text, length, 3);
  }

  static void Comment(void* ctx, const xmlChar* text) {
    XMLTreeBuilder& b = Of(ctx);
    if (b.InEntity(ctx)) return xmlSAX2Comment(ctx, text);
    if (b.failed || b.open.empty() || b.Abandoned()) return;
    const quint32 index = b.Add(XMLTree::Kind::Comment, 0);
    if (index == XMLTree::kNone) return;
    const qsizetype length = text ? static_cast<qsizetype>(std::strlen(reinterpret_cast<const char*>(text))) : 0;
    const xmlChar* inSource = b.context->input && b.context->input->cur ? b.context->input->cur - 3 - length : nullptr;
    b.Range(text, length, inSource, b.tree.mNodes[index].x, b.tree.mNodes[index].y);
  }

  static void Instruction(void* ctx, const xmlChar* target, const xmlChar* data) {
    XMLTreeBuilder& b = Of(ctx);
    if (b.InEntity(ctx)) return xmlSAX2ProcessingInstruction(ctx, target, data);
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

  // A reference the parser leaves unexpanded: a node of its own, its text the entity's, as the
  // full document's reference node has it.
  static void Reference(void* ctx, const xmlChar* name) {
    XMLTreeBuilder& b = Of(ctx);
    if (b.InEntity(ctx)) return xmlSAX2Reference(ctx, name);
    if (b.failed || b.open.empty() || b.Abandoned() || !name) return;
    const QByteArray entityName(reinterpret_cast<const char*>(name));
    const quint32 id = b.Intern(entityName);
    if (b.failed) return;
    const quint32 index = b.Add(XMLTree::Kind::EntityReference, id);
    if (index == XMLTree::kNone) return;
    auto it = b.entityTexts.constFind(entityName);
    if (it == b.entityTexts.constEnd()) {
      QByteArray text;
      if (xmlEntityPtr entity = b.context->myDoc ? xmlGetDocEntity(b.context->myDoc, name) : nullptr)
        if (entity->content) text = QByteArray(reinterpret_cast<const char*>(entity->content));
      const quint32 start = static_cast<quint32>(b.tree.mOwnText.size());
      b.tree.mOwnText.append(text);
      it = b.entityTexts.insert(entityName, {start, static_cast<quint32>(text.size()) | XMLTree::kOwn});
    }
    b.tree.mNodes[index].x = it->first;
    b.tree.mNodes[index].y = it->second;
  }
  static void EntityDeclaration(void* ctx, const xmlChar* name, int type, const xmlChar* publicId, const xmlChar* systemId,
                                xmlChar* content) {
    XMLTreeBuilder& b = Of(ctx);
    if (!b.InEntity(ctx)) b.declaresEntities = true;
    xmlSAX2EntityDecl(ctx, name, type, publicId, systemId, content);
  }
  static void AttributeDeclaration(void* ctx, const xmlChar* element, const xmlChar* name, int type, int def,
                                   const xmlChar* defaultValue, xmlEnumerationPtr tree) {
    XMLTreeBuilder& b = Of(ctx);
    b.tree.mDeclaresAttributes = true;
    xmlSAX2AttributeDecl(ctx, element, name, type, def, defaultValue, tree);
  }
  // Only the first report is kept, for the caller to tell a limit from a fault; the messages a
  // user sees come from the full document's parse.
  static void Error(void* ctx, xmlErrorPtr error) {
    XMLTreeBuilder& b = Of(ctx);
    // A limit met inside the document type may hide declarations still to come.
    if (!b.sawError && ctx && static_cast<xmlParserCtxtPtr>(ctx)->inSubset != 0) b.declaresEntities = true;
    if (!b.firstError || b.sawError || !error) return;
    b.sawError = true;
    *b.firstError = error->message ? QString::fromUtf8(error->message).trimmed() : QString();
  }
};


std::shared_ptr<const XMLTree> XMLTree::Parse(const QByteArray& bytes, int options, const std::atomic<bool>* abandoned,
                                              Outcome& outcome, QString* firstError, Fallback* fallback,
                                              bool* declaresEntities) {
  outcome = Outcome::Refused;
  if (fallback) *fallback = Fallback::None;
  if (declaresEntities) *declaresEntities = false;
  if (bytes.size() >= std::numeric_limits<int>::max()) return nullptr;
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
  // The document type goes to the parser's own handlers, which keep its declarations in the
  // parser's document as the full document's parse does.
  sax->entityDecl = XMLTreeBuilder::EntityDeclaration;
  sax->attributeDecl = XMLTreeBuilder::AttributeDeclaration;
  sax->serror = XMLTreeBuilder::Error;
  XMLChunkReader reader{&bytes, 0, abandoned};
  // The parser's own document holds nothing but the prolog's facts (the encoding); it is freed
  // here.
  xmlDocPtr document = xmlCtxtReadIO(context, XMLChunkReader::Read, XMLChunkReader::Close, &reader, nullptr, nullptr, options);
  const bool wellFormed = context->wellFormed;
  if (document && document->encoding)
    tree->mEncoding = QString::fromUtf8(reinterpret_cast<const char*>(document->encoding));
  if (declaresEntities) *declaresEntities = builder.declaresEntities;
  if (document && document->intSubset && document->intSubset->entities && wellFormed && !builder.failed) {
    xmlHashScan(
        static_cast<xmlHashTablePtr>(document->intSubset->entities),
        [](void* payload, void* data, const xmlChar* name) {
          auto* entity = static_cast<xmlEntityPtr>(payload);
          Entity kept;
          kept.hasContent = entity->content != nullptr;
          if (entity->content) kept.content = QByteArray(reinterpret_cast<const char*>(entity->content));
          kept.predefined = entity->etype == XML_INTERNAL_PREDEFINED_ENTITY;
          static_cast<XMLTree*>(data)->mEntities.insert(QByteArray(reinterpret_cast<const char*>(name)), kept);
        },
        tree.get());
  }
  if (document) xmlFreeDoc(document);
  xmlFreeParserCtxt(context);
  if (abandoned && abandoned->load()) {
    outcome = Outcome::Cancelled;
    return nullptr;
  }
  if (builder.needsDocument) {
    outcome = Outcome::NeedsDocument;
    if (fallback) *fallback = builder.fallback;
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

QString XMLTree::AttributeValueText(const Attribute& attribute, qsizetype limit, const std::function<bool()>& cancelled) const {
  XMLValueExpansion value(
      limit,
      [this](const QByteArray& name) {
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
      },
      cancelled);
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
  const quint32 y = mNodes[node].y;
  return Range((y & kOwn) ? mNodes[node].x : SourceStart(node), y);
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
  const Node& n = mNodes[node];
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
    if (IsElement(n) && mNodes[n].y != kNone) return mNodes[n].y;
  return mAttributes.size();
}

quint32 XMLTree::NameId(const QByteArray& name) const {
  for (size_t i = 0; i < mNames.size(); ++i)
    if (mNames[i] == name) return static_cast<quint32>(i);
  return kNone;
}

quint32 XMLTree::AddName(const QByteArray& name) {
  mNames.push_back(name);
  mNameTexts.push_back(DocumentText::FromUtf8(name));
  return static_cast<quint32>(mNames.size() - 1);
}

std::shared_ptr<XMLTree> XMLTree::CopyFor(const QByteArray& newSource,
                                          const std::function<quint32(quint32)>& moved) const {
  auto tree = std::make_shared<XMLTree>();
  tree->mSource = newSource;
  tree->mOwnText = mOwnText;
  tree->mEncoding = mEncoding;
  tree->mEntities = mEntities;
  tree->mDeclaresAttributes = mDeclaresAttributes;
  tree->mNames = mNames;
  tree->mNameTexts = mNameTexts;
  if (mRootOpen != kNone && mRootFinish != kNone) {
    tree->mRootOpen = moved(mRootOpen);
    tree->mRootFinish = moved(mRootFinish);
  }
  return tree;
}

void XMLTree::StoreWhole(Node& node, quint32 index, quint32 rebuilt, const std::vector<quint32>& oldShifts,
                         qint64 delta) {
  const quint32 block = XMLTreeBlocks<Node>::BlockOf(index);
  if (block < rebuilt || (node.y & kOwn)) return;
  const quint32 x = oldShifts.empty() ? node.x : node.x + oldShifts[block];
  node.x = static_cast<quint32>(x + delta);
}

void XMLTree::KeepShiftsBefore(quint32 rebuilt, const std::vector<quint32>& oldShifts) {
  mNodeShifts.assign(mNodes.BlockCount(), 0);
  for (size_t b = 0; b < rebuilt && b < oldShifts.size(); ++b) mNodeShifts[b] = oldShifts[b];
}

std::shared_ptr<XMLTree> XMLTree::Moved(const QByteArray& newSource, const std::vector<Shift>& shifts, quint32 changed,
                                        const std::function<qint64(quint32)>& runDelta, quint32 firstAttribute) const {
  // Shifts in order of place, each with the sum of the deltas up to it.
  std::vector<Shift> moves = shifts;
  std::sort(moves.begin(), moves.end(), [](const Shift& a, const Shift& b) { return a.at < b.at; });
  qint64 sum = 0;
  for (Shift& move : moves) move.delta = (sum += move.delta);
  const auto moved = [&moves](quint32 offset) -> quint32 {
    qint64 delta = 0;
    for (const Shift& move : moves) {
      if (offset < move.at) break;
      delta = move.delta;
    }
    return static_cast<quint32>(offset + delta);
  };
  std::shared_ptr<XMLTree> tree = CopyFor(newSource, moved);
  // A block of nodes wholly in one run only moves, and is shared; the others are copied with
  // their texts' offsets moved.
  const size_t blocks = mNodes.BlockCount();
  tree->mNodeShifts.assign(blocks, 0);
  std::vector<char> shared(blocks, 0);
  for (size_t b = 0; b < blocks; ++b) {
    const quint32 first = static_cast<quint32>(b) << XMLTreeBlocks<Node>::kShift;
    const quint32 last = std::min<quint32>(first + XMLTreeBlocks<Node>::kMask, NodeCount() - 1);
    const quint32 old = mNodeShifts.empty() ? 0 : mNodeShifts[b];
    const bool one = runDelta(first) == runDelta(last) && !(changed >= first && changed <= last);
    shared[b] = one;
    tree->mNodeShifts[b] = one ? static_cast<quint32>(old + runDelta(first)) : old;
  }
  tree->mNodes = mNodes.CopySharing(
      std::min(changed, NodeCount()), [&](quint32 b) { return shared[b] != 0; },
      [&](quint32 index, Node& node) {
        if ((node.bits >> kKindShift) != 0 && !(node.y & kOwn)) node.x = static_cast<quint32>(node.x + runDelta(index));
      });
  tree->mAttributes = mAttributes.CopyChangedFrom(firstAttribute, [&](Attribute& attribute) {
    if (!(attribute.length & kOwn)) attribute.start = moved(attribute.start);
  });
  return tree;
}

std::shared_ptr<const XMLTree> XMLTree::Renamed(const QByteArray& newSource, quint32 element, const QByteArray& name,
                                                const std::vector<Shift>& shifts) const {
  if (element >= NodeCount() || !IsElement(element) || newSource.size() >= std::numeric_limits<int>::max() ||
      shifts.empty() || shifts.size() > 2)
    return nullptr;
  // The same id is the same name: an existing name keeps its id.
  quint32 id = NameId(name);
  if (id == kNone && mNames.size() > kNameMask) return nullptr;
  // The nodes of the element's content lie between the shifts of its two tags, those after its
  // subtree past both.
  const quint32 contentEnd = SubtreeEnd(element);
  const bool ordered = shifts.size() < 2 || shifts.front().at <= shifts.back().at;
  const qint64 inside = (ordered ? shifts.front() : shifts.back()).delta;
  const qint64 after = shifts.size() == 2 ? shifts.front().delta + shifts.back().delta : inside;
  std::shared_ptr<XMLTree> tree = Moved(
      newSource, shifts, element,
      [&](quint32 node) -> qint64 { return node <= element ? 0 : node < contentEnd ? inside : after; },
      FirstAttributeFrom(element));
  if (id == kNone) id = tree->AddName(name);
  Node& renamed = tree->mNodes[element];
  renamed.bits = (renamed.bits & ~kNameMask) | id;
  return tree;
}

std::shared_ptr<const XMLTree> XMLTree::WithText(const QByteArray& newSource, quint32 node, quint32 start, quint32 length,
                                                 quint32 oldEnd, qint64 delta) const {
  if (node >= NodeCount() || IsElement(node) || newSource.size() >= std::numeric_limits<int>::max() ||
      start + static_cast<qint64>(length) > newSource.size())
    return nullptr;
  const Kind kind = KindOf(node);
  if (kind != Kind::Text && kind != Kind::CDATA && kind != Kind::Comment) return nullptr;
  std::shared_ptr<XMLTree> tree = Moved(
      newSource, {{oldEnd, delta}}, node, [&](quint32 n) -> qint64 { return n <= node ? 0 : delta; },
      FirstAttributeFrom(node + 1));
  Node& changed = tree->mNodes[node];
  const quint32 shift = tree->mNodeShifts.empty() ? 0 : tree->mNodeShifts[XMLTreeBlocks<Node>::BlockOf(node)];
  changed.x = start - shift;
  changed.y = length;
  if (kind == Kind::Text) {
    if (XMLTreeBuilder::Blank(newSource.constData() + start, length)) changed.bits |= kBlank;
    else changed.bits &= ~kBlank;
  }
  return tree;
}

std::shared_ptr<const XMLTree> XMLTree::WithChild(const QByteArray& newSource, quint32 element, const QByteArray& name,
                                                  quint32 at, qint64 delta, quint32 textStart, quint32 textLength) const {
  if (element >= NodeCount() || !IsElement(element) || newSource.size() >= std::numeric_limits<int>::max() ||
      NodeCount() >= kNone - 3 || name.isEmpty() || textStart + static_cast<qint64>(textLength) > newSource.size() ||
      (textLength & kOwn))
    return nullptr;
  quint32 id = NameId(name);
  if (id == kNone && mNames.size() > kNameMask) return nullptr;
  const auto moved = [&](quint32 offset) { return offset >= at ? static_cast<quint32>(offset + delta) : offset; };
  std::shared_ptr<XMLTree> tree = CopyFor(newSource, moved);
  if (id == kNone) id = tree->AddName(name);

  // The new nodes stand where the element's subtree ended; the nodes from there on move up by
  // their count, and so do the subtree ends of the element and the elements above it.
  const quint32 place = SubtreeEnd(element);
  const quint32 count = textLength > 0 ? 2 : 1;
  quint32 lastChild = kNone;
  for (quint32 c = FirstChild(element); c != kNone; c = NextSibling(c)) lastChild = c;
  std::vector<Node> inserted;
  inserted.push_back({(0u << kKindShift) | id | kLastChild | (textLength > 0 ? kChildren : 0) |
                          (Preserves(element) ? kPreserve : 0),
                      place + count, kNone});
  if (textLength > 0) {
    Node text{(1u << kKindShift) | kLastChild, textStart, textLength};
    if (XMLTreeBuilder::Blank(newSource.constData() + textStart, textLength)) text.bits |= kBlank;
    inserted.push_back(text);
  }
  // The blocks from the new nodes' on are built again with their texts' offsets whole; those
  // before keep their shifts and are shared unless they hold a node that changes.
  const quint32 rebuilt = XMLTreeBlocks<Node>::BlockOf(place);
  std::vector<char> changes(mNodes.BlockCount(), 0);
  if (lastChild != kNone) changes[XMLTreeBlocks<Node>::BlockOf(lastChild)] = 1;
  for (quint32 n = 0; n <= element; ++n) {
    if (!IsElement(n)) continue;
    if (mNodes[n].x >= place) {
      changes[XMLTreeBlocks<Node>::BlockOf(n)] = 1;  // the element or one above it
    } else {
      n = mNodes[n].x - 1;  // past a subtree that ends before the new nodes
    }
  }
  const std::vector<quint32> oldShifts = mNodeShifts;
  tree->mNodes = mNodes.CopySplicing(
      place, 0, inserted, [&](quint32 b) { return changes[b] == 0; },
      [&](quint32 index, Node& node) {
        if (index == lastChild) node.bits &= ~kLastChild;
        if ((node.bits >> kKindShift) == 0) {
          if (node.x > place || (node.x == place && index <= element)) node.x += count;
          if (index == element) node.bits |= kChildren;
          return;
        }
        StoreWhole(node, index, rebuilt, oldShifts, index >= place ? delta : 0);
      });
  tree->KeepShiftsBefore(rebuilt, oldShifts);
  tree->mAttributes = mAttributes.CopyChangedFrom(FirstAttributeFrom(place), [&](Attribute& attribute) {
    if (!(attribute.length & kOwn)) attribute.start = moved(attribute.start);
  });
  return tree;
}

std::shared_ptr<const XMLTree> XMLTree::WithoutChild(const QByteArray& newSource, quint32 parent, quint32 element,
                                                     quint32 at, qint64 delta) const {
  if (parent >= NodeCount() || !IsElement(parent) || element <= parent || element >= SubtreeEnd(parent) ||
      !IsElement(element) || newSource.size() >= std::numeric_limits<int>::max())
    return nullptr;
  quint32 before = kNone;
  quint32 c = FirstChild(parent);
  for (; c != kNone && c != element; c = NextSibling(c)) before = c;
  if (c != element) return nullptr;  // not a child of parent
  const auto moved = [&](quint32 offset) { return offset >= at ? static_cast<quint32>(offset + delta) : offset; };
  std::shared_ptr<XMLTree> tree = CopyFor(newSource, moved);

  // The element's subtree goes, with its attributes; the nodes after it move down by its count,
  // and so do the subtree ends of the elements above it and the first attributes of the
  // elements after it.
  const quint32 end = SubtreeEnd(element);
  const quint32 count = end - element;
  const quint32 firstAttribute = FirstAttributeFrom(element);
  const quint32 attributesAfter = FirstAttributeFrom(end);
  const quint32 attributes = attributesAfter - firstAttribute;
  const bool wasLast = NextSibling(element) == kNone;
  const quint32 rebuilt = XMLTreeBlocks<Node>::BlockOf(element);
  std::vector<char> changes(mNodes.BlockCount(), 0);
  if (before != kNone) changes[XMLTreeBlocks<Node>::BlockOf(before)] = 1;
  for (quint32 n = 0; n < element; ++n) {
    if (!IsElement(n)) continue;
    if (mNodes[n].x >= end) changes[XMLTreeBlocks<Node>::BlockOf(n)] = 1;  // one above it
    else if (mNodes[n].x <= element) n = mNodes[n].x - 1;                  // past a subtree before it
  }
  const std::vector<quint32> oldShifts = mNodeShifts;
  tree->mNodes = mNodes.CopySplicing(
      element, count, {}, [&](quint32 b) { return changes[b] == 0; },
      [&](quint32 index, Node& node) {
        if (index == before && wasLast) node.bits |= kLastChild;
        if (index == parent && before == kNone && wasLast) node.bits &= ~kChildren;
        if ((node.bits >> kKindShift) == 0) {
          if (node.x >= end) node.x -= count;
          if (index >= end && node.y != kNone) node.y -= attributes;
          return;
        }
        StoreWhole(node, index, rebuilt, oldShifts, index >= end ? delta : 0);
      });
  tree->KeepShiftsBefore(rebuilt, oldShifts);
  tree->mAttributes = mAttributes.CopySplicing(
      firstAttribute, attributes, {}, [](quint32) { return true; }, [&](quint32, Attribute& attribute) {
        if (!(attribute.length & kOwn)) attribute.start = moved(attribute.start);
      });
  return tree;
}
