// The SAX builder: libxml2 reads the bytes in chunks and its events fill the tree's nodes,
// attributes and names; Parse runs it and says how it ended.
#include "docengine/XMLTree.h"

#include "core/DocumentText.h"
#include "docengine/XMLChunkReader.h"
#include "docengine/XMLTreeBlockSupply.h"
#include "docengine/XMLValueExpansion.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/hash.h>
#include <libxml/xmlerror.h>

#include <QHash>

#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>

namespace {

// Below this the tree's few blocks are allocated as they are needed.
constexpr qsizetype kSuppliedFrom = qsizetype{64} << 20;

}  // namespace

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
  struct Recent {
    const xmlChar* prefix = nullptr;
    const xmlChar* local = nullptr;
    quint32 id = 0;
  };
  static constexpr size_t kRecent = 256;
  std::array<Recent, kRecent> recentNames{};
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
    // The same few names come again and again: a slot by the pointers answers most of them
    // before the table is asked.
    const size_t slot = ((reinterpret_cast<quintptr>(local) >> 3) ^ (reinterpret_cast<quintptr>(prefix) >> 5)) & (kRecent - 1);
    Recent& recent = recentNames[slot];
    if (recent.local == local && recent.prefix == prefix && local) return recent.id;
    const auto key = std::make_pair(prefix, local);
    auto it = byPointers.find(key);
    quint32 id = 0;
    if (it != byPointers.end()) {
      id = it->second;
    } else {
      QByteArray name;
      if (prefix) name.append(reinterpret_cast<const char*>(prefix)).append(':');
      name.append(reinterpret_cast<const char*>(local));
      id = Intern(name);
      if (failed) return id;
      byPointers.emplace(key, id);
    }
    recent = {prefix, local, id};
    return id;
  }

  // The source offset of text the parser hands over, when it is the source's own bytes: the
  // pointer lies in the input buffer, which holds the source's bytes from input->consumed on
  // as they were read (the parser never writes into it). delivered is the text itself when at
  // is only where it may stand: a copy the parser made, which is the source's only where the
  // bytes there are the same (a section whose line ends it changed is not).
  bool SourceRange(const xmlChar* at, qsizetype length, quint32& start, const xmlChar* delivered = nullptr) const {
    xmlParserInputPtr input = context->input;
    if (!input || !input->base || !at || at < input->base || at + length > input->end) return false;
    // Through a converter the buffer holds the converted text, whose offsets are not the
    // source's.
    if (input->buf && input->buf->encoder) return false;
    const qint64 offset = static_cast<qint64>(input->consumed) + (at - input->base);
    if (offset < 0 || offset + length > tree.mSource.size()) return false;
    if (delivered && std::memcmp(tree.mSource.constData() + offset, delivered, static_cast<size_t>(length)) != 0)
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
      if ((node.bits & XMLTree::kBlank) && !XMLTree::Blank(reinterpret_cast<const char*>(text), length))
        node.bits &= ~XMLTree::kBlank;
      return;
    }
    const quint32 index = Add(kind, 0);
    if (index == XMLTree::kNone) return;
    XMLTree::Node& node = tree.mNodes[index];
    // Sections the parser copied out end just before their closing delimiter.
    const xmlChar* inSource = context->input && context->input->cur ? context->input->cur - closing - length : nullptr;
    Range(text, length, closing ? inSource : nullptr, node.x, node.y);
    if (kind == XMLTree::Kind::Text && XMLTree::Blank(reinterpret_cast<const char*>(text), length)) node.bits |= XMLTree::kBlank;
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
  // A large document's node and attribute blocks are made ready beside the parse.
  std::optional<XMLTreeBlockSupply> supply;
  static_assert(XMLTreeBlocks<Node>::kBlockBytes == XMLTreeBlocks<Attribute>::kBlockBytes);
  if (bytes.size() >= kSuppliedFrom) {
    supply.emplace(XMLTreeBlocks<Node>::kBlockBytes);
    const auto take = [&supply] { return supply->Take(); };
    tree->mNodes.SetSupply(take);
    tree->mAttributes.SetSupply(take);
  }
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
  if (supply) {
    tree->mNodes.SetSupply({});
    tree->mAttributes.SetSupply({});
    supply->Finish();
  }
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
