// The SAX builder: libxml2 reads the bytes in chunks and its events fill the tree's nodes,
// attributes and names; Parse runs it and says how it ended.
#include "xml/model/XMLTree.h"

#include "core/DocumentText.h"
#include "xml/model/XMLChunkReader.h"
#include "xml/model/XMLTreeBlockSupply.h"
#include "xml/model/XMLValueExpansion.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/hash.h>
#include <libxml/xmlerror.h>

#include <QHash>
#include <QThread>

#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace {

// Below this the tree's few blocks are allocated as they are needed.
constexpr qsizetype kSuppliedFrom = qsizetype{64} << 20;

}  // namespace

struct XMLTreeBuilder {
  // An element still open, with what the next events ask of it and of its last child kept at
  // hand rather than looked up in the blocks.
  struct Open {
    quint32 node;
    quint32 last;  // last child so far, kNone before the first
    XMLTree::NodePacking::Stored* entry;      // the element's stored entry
    XMLTree::NodePacking::Stored* lastEntry;  // the last child's
    XMLTree::Kind lastKind;
    bool preserves;  // the element keeps white-space texts (kPreserve)
  };
  XMLTree::NodePacking::Stored* added = nullptr;  // the stored entry of the node Add made last

  XMLTree& tree;
  xmlParserCtxtPtr context = nullptr;
  const std::atomic<bool>* abandoned = nullptr;
  // A part of a large document read on its own (see XMLTree::Parse): the parser reads the
  // source's bytes up to prefixEnd (the prolog and the document element's start tag), then
  // the source from partStart on (0, 0: the source as it stands).
  qint64 prefixEnd = 0;
  qint64 partStart = 0;
  // Where the parts after this one begin, in order; this one ends where its document
  // element's child element begins at one of them (stopAt: the next to look for).
  const std::vector<qint64>* starts = nullptr;
  size_t nextStart = 0;
  qint64 stopAt = std::numeric_limits<qint64>::max();
  const std::atomic<bool>* quit = nullptr;
  bool stopped = false;    // ended at the start of a later part...
  size_t stoppedAt = 0;    // ... this one
  bool wellFormedThere = false;
  quint32 rootAttributes = 0;  // what the document element's start tag left in the tree
  qsizetype rootOwnText = 0;
  // Once the document element's start tag is read: where it ends, when the parts may start.
  std::function<void(qint64)> rootRead;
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

  std::atomic<bool>* giveUp = nullptr;  // a later part's: set at its first fatal error

  explicit XMLTreeBuilder(XMLTree& t) : tree(t) {}

  struct Run;
  // One run of the parser over what reader reads, this builder's handlers filling the tree.
  void Read(XMLChunkReader& reader, int options, bool keepEntities, Run& run);
  static bool Append(XMLTree& into, XMLTree& part, const XMLTreeBuilder& read, QHash<QByteArray, quint32>& names);
  static std::shared_ptr<XMLTree> InParts(const QByteArray& bytes, int options, const std::atomic<bool>* abandoned,
                                          int parts, XMLTreeBlockSupply* supply, QString* firstError, Run& firstRun,
                                          std::unique_ptr<XMLTreeBuilder>& first, int& used);
  static std::shared_ptr<const XMLTree> Parse(const QByteArray& bytes, int options, const std::atomic<bool>* abandoned,
                                              int parts, XMLTree::Outcome& outcome, QString* firstError,
                                              XMLTree::Fallback* fallback, bool* declaresEntities, int* used);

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
    if ((abandoned && abandoned->load(std::memory_order_relaxed)) || (quit && quit->load(std::memory_order_relaxed))) {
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
    // before the table is asked. Mixed by a multiply: the parser's names lie a few bytes apart
    // in its dictionary, and their low bits alone put neighbours in one slot.
    const quint64 mixed = (static_cast<quint64>(reinterpret_cast<quintptr>(local)) ^
                           (static_cast<quint64>(reinterpret_cast<quintptr>(prefix)) << 1)) * 0x9E3779B97F4A7C15ull;
    const size_t slot = static_cast<size_t>(mixed >> 56) & (kRecent - 1);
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
    const qint64 offset = Mapped(static_cast<qint64>(input->consumed) + (at - input->base), length);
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

  // The source offset of length bytes at offset of what the parser reads (-1 when they are not
  // one run of the source).
  qint64 Mapped(qint64 offset, qint64 length) const {
    if (prefixEnd == 0 || offset + length <= prefixEnd) return offset;
    if (offset < prefixEnd) return -1;
    return offset - prefixEnd + partStart;
  }

  // The source offset the parser reads at, when it reads the source's own bytes.
  bool ReadingAt(qint64& offset) const {
    xmlParserInputPtr input = context->input;
    if (!input || !input->base || !input->cur || (input->buf && input->buf->encoder)) return false;
    offset = Mapped(static_cast<qint64>(input->consumed) + (input->cur - input->base), 0);
    return offset > 0 && offset <= tree.mSource.size();
  }

  // A child element of the document element whose start tag ends where the parser reads: when
  // its '<' is a later part's start, this part ends before it (true). One past that start
  // means the guess was not a child's start: the part goes on to the next.
  bool EndsPartHere() {
    qint64 at = 0;
    if (!ReadingAt(at) || at < stopAt) return false;
    const char* text = tree.mSource.constData();
    qint64 open = at;
    while (open > 0 && text[open] != '<') --open;
    while (nextStart < starts->size() && (*starts)[nextStart] < open) ++nextStart;
    stopAt = nextStart < starts->size() ? (*starts)[nextStart] : std::numeric_limits<qint64>::max();
    if (open != stopAt) return false;
    stopped = true;
    stoppedAt = nextStart;
    wellFormedThere = context->wellFormed != 0;
    failed = true;
    xmlStopParser(context);
    return true;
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

  // The document element's start tag read, in the first part of a large document: the parts
  // may start if the parser reads the source's own bytes and no document type can change
  // what a part reads.
  void RootRead() {
    if (!rootRead) return;
    const auto tell = std::move(rootRead);
    rootRead = nullptr;
    qint64 at = 0;
    if (failed || !context->wellFormed || !ReadingAt(at) || at >= tree.mSource.size() || tree.mSource.at(at) != '>' ||
        !PartsReadTheDocumentType())
      return;
    tell(at + 1);
  }

  // Each later part reads the document type again before its share, so its declarations are
  // the same there. What a part would still read otherwise than one pass is kept out: attribute
  // declarations (defaults, normalised values), parameter entities and external subsets or
  // entities (what is undeclared then depends on them), and entities whose text holds markup
  // or a reference (their first reference is parsed in the context it stands in, and their
  // expansions counted against the parser's limits along the whole read).
  bool PartsReadTheDocumentType() const {
    xmlDocPtr document = context->myDoc;
    if (!document || !document->intSubset) return !declaresEntities && !tree.mDeclaresAttributes;
    const xmlDtdPtr type = document->intSubset;
    if (tree.mDeclaresAttributes || context->hasPErefs || context->hasExternalSubset || type->ExternalID ||
        type->SystemID || document->extSubset)
      return false;
    if (type->pentities && xmlHashSize(static_cast<xmlHashTablePtr>(type->pentities)) > 0) return false;
    if (!type->entities) return true;
    bool plain = true;
    xmlHashScan(
        static_cast<xmlHashTablePtr>(type->entities),
        [](void* payload, void* data, const xmlChar*) {
          const auto* entity = static_cast<xmlEntityPtr>(payload);
          const auto* content = reinterpret_cast<const char*>(entity->content);
          if (entity->etype != XML_INTERNAL_GENERAL_ENTITY || !content || std::strpbrk(content, "<&"))
            *static_cast<bool*>(data) = false;
        },
        &plain);
    return plain;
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

  // A node of the kind with the given words; flags go with its kind and name.
  quint32 Add(XMLTree::Kind kind, quint32 name, quint32 x = XMLTree::kNone, quint32 y = XMLTree::kNone, quint32 flags = 0) {
    if (tree.mNodes.size() >= XMLTree::kNone - 1) {
      Stop(true, XMLTree::Fallback::TooManyNodes);
      return XMLTree::kNone;
    }
    const quint32 index = tree.mNodes.size();
    added = &tree.mNodes.PushBack({(Code(kind) << XMLTree::kKindShift) | name | flags, x, y});
    if (!open.empty()) {
      Open& parent = open.back();
      // An element's first word is stored as it is.
      if (parent.last == XMLTree::kNone) parent.entry->bits |= XMLTree::kChildren;
      parent.last = index;
      parent.lastEntry = added;
      parent.lastKind = kind;
    }
    return index;
  }

  // Texts and CDATA sections join the previous child of the same kind, as the parser's own
  // tree joins them.
  void AddText(XMLTree::Kind kind, const xmlChar* text, int length, int closing) {
    if (open.empty() || failed || length < 0) return;
    if (Abandoned()) return;
    const quint32 last = open.back().last;
    if (last != XMLTree::kNone && open.back().lastKind == kind) {
      XMLTree::Node node = tree.mNodes[last];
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
      tree.mNodes.Set(last, node);
      return;
    }
    // Sections the parser copied out end just before their closing delimiter.
    const xmlChar* inSource = context->input && context->input->cur ? context->input->cur - closing - length : nullptr;
    quint32 start = 0;
    quint32 size = 0;
    Range(text, length, closing ? inSource : nullptr, start, size);
    const bool blank = kind == XMLTree::Kind::Text && XMLTree::Blank(reinterpret_cast<const char*>(text), length);
    Add(kind, 0, start, size, blank ? XMLTree::kBlank : 0);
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
    if (b.open.size() == 1 && b.starts && b.EndsPartHere()) return;
    // Attributes the document type defaults come last; the full document leaves them out (its
    // namespace declarations it keeps).
    attributeCount -= std::max(defaulted, 0);
    const quint32 name = b.ElementName(prefix, local);
    if (b.failed) return;
    const quint32 index = b.Add(XMLTree::Kind::Element, name, XMLTree::kNone,
                                attributeCount > 0 || namespaceCount > 0 ? b.tree.mAttributes.size() : XMLTree::kNone);
    if (index == XMLTree::kNone || b.failed) return;
    // xml:space of the nearest element naming preserve or default; other values pass it on.
    XMLTree::NodePacking::Stored* const entry = b.added;
    bool preserve = !b.open.empty() && b.open.back().preserves;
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
    if (preserve) entry->bits |= XMLTree::kPreserve;
    const Open opened{index, XMLTree::kNone, entry, nullptr, XMLTree::Kind::Element, preserve};
    if (b.open.empty()) {
      b.NoteRootOpen(index);
      b.rootAttributes = b.tree.mAttributes.size();
      b.rootOwnText = b.tree.mOwnText.size();
      b.open.push_back(opened);
      b.RootRead();
      return;
    }
    b.open.push_back(opened);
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
    if (closed.last != XMLTree::kNone) closed.lastEntry->bits |= XMLTree::kLastChild;
    closed.entry->x = b.tree.mNodes.size();
    if (b.open.empty()) {
      closed.entry->bits |= XMLTree::kLastChild;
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
    const qsizetype length = text ? static_cast<qsizetype>(std::strlen(reinterpret_cast<const char*>(text))) : 0;
    const xmlChar* inSource = b.context->input && b.context->input->cur ? b.context->input->cur - 3 - length : nullptr;
    quint32 start = 0;
    quint32 size = 0;
    b.Range(text, length, inSource, start, size);
    b.Add(XMLTree::Kind::Comment, 0, start, size);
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
    XMLTree::Node node = b.tree.mNodes[index];
    b.Range(data ? data : reinterpret_cast<const xmlChar*>(""), length, inSource, node.x, node.y);
    if (!data) node.bits |= XMLTree::kBlank;
    b.tree.mNodes.Set(index, node);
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
    b.tree.mNodes.Update(index, [&it](XMLTree::Node& n) {
      n.x = it->first;
      n.y = it->second;
    });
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
    // A later part that meets a fault is not used: it need not read on.
    if (b.giveUp && error && error->level == XML_ERR_FATAL) b.giveUp->store(true);
    // A limit met inside the document type may hide declarations still to come.
    if (!b.sawError && ctx && static_cast<xmlParserCtxtPtr>(ctx)->inSubset != 0) b.declaresEntities = true;
    if (!b.firstError || b.sawError || !error) return;
    b.sawError = true;
    *b.firstError = error->message ? QString::fromUtf8(error->message).trimmed() : QString();
  }
};


namespace {

// Documents from this size on are read in parts, each by a parser of its own, when their
// prolog allows it.
constexpr qsizetype kPartsFrom = qsizetype{64} << 20;
constexpr qsizetype kBytesAPart = qsizetype{16} << 20;
constexpr int kMostParts = 8;
// How far past its even share a part's start is looked for.
constexpr qsizetype kStartSearch = qsizetype{4} << 20;

bool NameStart(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u == ':' || u >= 0x80;
}

// Where parts after the first may begin: a '<' and a name, as a child element of the document
// element whose start tag ends at contentStart would stand, about evenly apart. Only a guess:
// each is taken only where the part before it finds such a child there.
std::vector<qint64> PartStarts(const QByteArray& bytes, qint64 contentStart, int parts) {
  std::vector<qint64> starts;
  const char* text = bytes.constData();
  const qint64 size = bytes.size();
  // The first child's line gives the way children are set out: a line break and its
  // indentation before them, or, on one line, right after the '>' of what came before.
  QByteArray pattern = "><";
  const qint64 first = bytes.indexOf('<', contentStart);
  if (first < 0) return starts;
  const qint64 lineBreak = bytes.lastIndexOf('\n', first);
  if (lineBreak >= contentStart) {
    const QByteArray indent = bytes.mid(lineBreak + 1, first - lineBreak - 1);
    if (std::all_of(indent.begin(), indent.end(), [](char c) { return c == ' ' || c == '\t'; })) pattern = '\n' + indent + '<';
  }
  qint64 after = contentStart;
  for (int part = 1; part < parts; ++part) {
    qint64 at = std::max(after, contentStart + (size - contentStart) / parts * part);
    const qint64 limit = std::min(size, at + kStartSearch);
    qint64 found = -1;
    while (at < limit) {
      const void* hit = ::memmem(text + at, static_cast<size_t>(limit - at), pattern.constData(), static_cast<size_t>(pattern.size()));
      if (!hit) break;
      const qint64 open = static_cast<const char*>(hit) - text + pattern.size() - 1;
      if (open + 1 < size && NameStart(text[open + 1])) {
        found = open;
        break;
      }
      at = open + 1;
    }
    if (found < 0) continue;
    starts.push_back(found);
    after = found + 1;
  }
  return starts;
}

int PartsFor(qsizetype size) {
  const int threads = std::max(1, QThread::idealThreadCount());
  return static_cast<int>(std::min<qsizetype>({kMostParts, threads, std::max<qsizetype>(1, size / kBytesAPart)}));
}

}  // namespace

// What one run of the parser left besides its builder's tree.
struct XMLTreeBuilder::Run {
  bool wellFormed = false;
  bool document = false;
  QString encoding;
};

void XMLTreeBuilder::Read(XMLChunkReader& reader, int options, bool keepEntities, Run& run) {
  xmlParserCtxtPtr created = xmlNewParserCtxt();
  if (!created) return;
  context = created;
  context->_private = this;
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
  // The parser's own document holds nothing but the prolog's facts (the encoding); it is freed
  // here.
  xmlDocPtr document = xmlCtxtReadIO(context, XMLChunkReader::Read, XMLChunkReader::Close, &reader, nullptr, nullptr, options);
  run.wellFormed = context->wellFormed;
  run.document = document != nullptr;
  if (document && document->encoding) run.encoding = QString::fromUtf8(reinterpret_cast<const char*>(document->encoding));
  // The entities are kept by a first part that ended where the next one begins, too.
  if (keepEntities && document && document->intSubset && document->intSubset->entities && run.wellFormed &&
      (!failed || (stopped && wellFormedThere))) {
    xmlHashScan(
        static_cast<xmlHashTablePtr>(document->intSubset->entities),
        [](void* payload, void* data, const xmlChar* name) {
          auto* entity = static_cast<xmlEntityPtr>(payload);
          XMLTree::Entity kept;
          kept.hasContent = entity->content != nullptr;
          if (entity->content) kept.content = QByteArray(reinterpret_cast<const char*>(entity->content));
          kept.predefined = entity->etype == XML_INTERNAL_PREDEFINED_ENTITY;
          static_cast<XMLTree*>(data)->mEntities.insert(QByteArray(reinterpret_cast<const char*>(name)), kept);
        },
        &tree);
  }
  if (document) xmlFreeDoc(document);
  xmlFreeParserCtxt(context);
  context = nullptr;
}

// The nodes, attributes, names and own text of a later part appended to the tree: its
// document element (the copy of the start tag it read first) left out, every index and name
// id moved to where the part's items land. Its blocks are let go as they are read. False where
// the names cannot be held.
bool XMLTreeBuilder::Append(XMLTree& into, XMLTree& part, const XMLTreeBuilder& read, QHash<QByteArray, quint32>& names) {
  std::vector<quint32> nameIds(part.mNames.size());
  for (size_t i = 0; i < part.mNames.size(); ++i) {
    auto it = names.constFind(part.mNames[i]);
    if (it == names.constEnd()) {
      const auto id = static_cast<quint32>(into.mNames.size());
      if (id > XMLTree::kNameMask) return false;
      into.mNames.push_back(part.mNames[i]);
      it = names.insert(part.mNames[i], id);
    }
    nameIds[i] = *it;
  }
  const qint64 nodeShift = static_cast<qint64>(into.mNodes.size()) - 1;
  if (static_cast<qint64>(into.mNodes.size()) + part.mNodes.size() >= XMLTree::kNone - 1) return false;
  const qint64 attributeShift = static_cast<qint64>(into.mAttributes.size()) - read.rootAttributes;
  const qint64 textShift = static_cast<qint64>(into.mOwnText.size()) - read.rootOwnText;
  into.mOwnText.append(part.mOwnText.constData() + read.rootOwnText, part.mOwnText.size() - read.rootOwnText);
  part.mOwnText = QByteArray();
  const auto named = [&nameIds](quint32 bits) {
    return (bits & ~XMLTree::kNameMask) | nameIds[bits & XMLTree::kNameMask];
  };
  // Texts keep name 0, which both name the document element first; a text held in two words
  // has its length there.
  if (!nameIds.empty() && nameIds[0] != 0) return false;
  // Each node as it is held (see XMLTree::NodePacking): an element's first attribute is its
  // third word; a text held in two words marks its own text with kPreserve.
  into.mNodes.TakeFrom(part.mNodes, 1, [&](XMLTree::NodePacking::Stored& node, quint32* side) {
    if ((node.bits >> XMLTree::kKindShift) == 0) {
      node.bits = named(node.bits);
      node.x = static_cast<quint32>(node.x + nodeShift);
      if (side) *side = static_cast<quint32>(*side + attributeShift);
    } else if (!side) {
      if (node.bits & XMLTree::kPreserve) node.x = static_cast<quint32>(node.x + textShift);
    } else {
      node.bits = named(node.bits);
      if (*side & XMLTree::kOwn) node.x = static_cast<quint32>(node.x + textShift);
    }
  });
  // An attribute held in two words is a range of the source, its length beside the name.
  into.mAttributes.TakeFrom(part.mAttributes, read.rootAttributes, [&](XMLTree::AttributePacking::Stored& attribute, quint32* side) {
    attribute.name = named(attribute.name);
    if (side && (*side & XMLTree::kOwn)) attribute.start = static_cast<quint32>(attribute.start + textShift);
  });
  return true;
}

// The tree of a large document read in parts at once: the first on this thread, the others
// on threads of their own from their guessed starts on. Null where that did not hold (a
// guess no part confirmed is only slower): the caller then reads the document whole.
std::shared_ptr<XMLTree> XMLTreeBuilder::InParts(const QByteArray& bytes, int options, const std::atomic<bool>* abandoned,
                                                 int parts, XMLTreeBlockSupply* supply, QString* firstError,
                                                 XMLTreeBuilder::Run& firstRun, std::unique_ptr<XMLTreeBuilder>& first,
                                                 int& used) {
  struct Part {
    std::shared_ptr<XMLTree> tree = std::make_shared<XMLTree>();
    // A later part's blocks, given back to the system as they are joined: its nodes' apart
    // from its attributes', which are joined after them.
    std::optional<XMLTreeBlockSupply> nodes;
    std::optional<XMLTreeBlockSupply> attributes;
    std::unique_ptr<XMLTreeBuilder> builder;
    std::atomic<bool> giveUp{false};
    XMLChunkReader reader{nullptr};
    Run run;
    QString firstError;  // a later part's own first report
  };
  std::vector<std::unique_ptr<Part>> all;
  std::vector<qint64> starts;
  std::atomic<bool> quit{false};
  std::vector<std::thread> workers;
  all.push_back(std::make_unique<Part>());
  Part& head = *all.front();
  head.tree->mSource = bytes;
  if (supply) {
    const auto take = [supply] { return supply->Take(); };
    head.tree->mNodes.SetSupply(take);
    head.tree->mAttributes.SetSupply(take);
  }
  head.builder = std::make_unique<XMLTreeBuilder>(*head.tree);
  XMLTreeBuilder& lead = *head.builder;
  lead.abandoned = abandoned;
  lead.firstError = firstError;
  lead.rootRead = [&](qint64 contentStart) {
    starts = PartStarts(bytes, contentStart, parts);
    if (starts.empty()) return;
    for (size_t i = 0; i < starts.size(); ++i) {
      all.push_back(std::make_unique<Part>());
      Part& part = *all.back();
      part.tree->mSource = bytes;
      part.nodes.emplace(XMLTree::NodeBlocks::kBlockBytes, 0);
      part.attributes.emplace(XMLTree::AttributeBlocks::kBlockBytes, 0);
      part.tree->mNodes.SetSupply([supply = &*part.nodes] { return supply->Take(); });
      part.tree->mAttributes.SetSupply([supply = &*part.attributes] { return supply->Take(); });
      part.builder = std::make_unique<XMLTreeBuilder>(*part.tree);
      XMLTreeBuilder& b = *part.builder;
      b.abandoned = abandoned;
      b.quit = &quit;
      b.giveUp = &part.giveUp;
      if (firstError) b.firstError = &part.firstError;
      b.prefixEnd = contentStart;
      b.partStart = starts[i];
      b.starts = &starts;
      b.nextStart = i + 1;
      b.stopAt = i + 1 < starts.size() ? starts[i + 1] : std::numeric_limits<qint64>::max();
      part.reader = XMLChunkReader{&bytes, 0, abandoned, &part.giveUp, contentStart, starts[i]};
    }
    try {
      for (size_t i = 1; i < all.size(); ++i) {
        Part* part = all[i].get();
        workers.emplace_back([part, options] { part->builder->Read(part->reader, options, false, part->run); });
      }
    } catch (const std::system_error&) {
      quit = true;  // no threads to spare: this part reads on alone
      return;
    }
    lead.starts = &starts;
    lead.stopAt = starts.front();
  };
  head.reader = XMLChunkReader{&bytes, 0, abandoned};
  lead.Read(head.reader, options, true, head.run);
  if (!lead.stopped) quit = true;
  for (std::thread& worker : workers) worker.join();
  firstRun = head.run;
  if (!lead.stopped) {
    // No part began where a guess stood, or a part could not start: the first read the whole.
    first = std::move(head.builder);
    return head.tree;
  }
  // The parts in document order, each ending where the next begins, the last at the end.
  std::vector<Part*> chain{&head};
  if (!lead.wellFormedThere || !head.run.document || lead.needsDocument) return nullptr;
  while (chain.back()->builder->stopped) {
    const size_t next = chain.back()->builder->stoppedAt + 1;
    if (next >= all.size()) return nullptr;
    Part& part = *all[next];
    const XMLTreeBuilder& b = *part.builder;
    const bool whole = b.stopped ? b.wellFormedThere : (!b.failed && part.run.wellFormed && b.rootDone);
    if (!whole || b.needsDocument) return nullptr;
    chain.push_back(&part);
  }
  XMLTree& tree = *head.tree;
  QHash<QByteArray, quint32> names;
  for (size_t i = 0; i < tree.mNames.size(); ++i) names.insert(tree.mNames[i], static_cast<quint32>(i));
  const quint32 rootFinish = chain.back()->tree->mRootFinish;
  for (size_t i = 1; i < chain.size(); ++i) {
    if (!Append(tree, *chain[i]->tree, *chain[i]->builder, names)) return nullptr;
    chain[i]->tree.reset();
  }
  const quint32 count = tree.mNodes.size();
  tree.mNodes.Update(0, [count](XMLTree::Node& root) {
    if (count > 1) root.bits |= XMLTree::kChildren;
    root.x = count;
    root.bits |= XMLTree::kLastChild;
  });
  tree.mRootFinish = rootFinish;
  // The first report is the first part's that has one: each part reports what it read, in
  // document order, and reads the prolog the first one read already.
  if (firstError && !lead.sawError) {
    for (size_t i = 1; i < chain.size(); ++i) {
      if (!chain[i]->builder->sawError) continue;
      *firstError = chain[i]->firstError;
      break;
    }
  }
  lead.rootDone = true;
  lead.failed = false;
  firstRun.wellFormed = true;
  used = static_cast<int>(chain.size());
  first = std::move(head.builder);
  return head.tree;
}

std::shared_ptr<const XMLTree> XMLTree::Parse(const QByteArray& bytes, int options, const std::atomic<bool>* abandoned,
                                              Outcome& outcome, QString* firstError, Fallback* fallback,
                                              bool* declaresEntities) {
  return XMLTreeBuilder::Parse(bytes, options, abandoned, bytes.size() >= kPartsFrom ? PartsFor(bytes.size()) : 1, outcome,
                               firstError, fallback, declaresEntities, nullptr);
}

std::shared_ptr<const XMLTree> XMLTree::ParseInParts(const QByteArray& bytes, int options, int parts, Outcome& outcome,
                                                     QString* firstError, int* used) {
  return XMLTreeBuilder::Parse(bytes, options, nullptr, parts, outcome, firstError, nullptr, nullptr, used);
}

std::shared_ptr<const XMLTree> XMLTreeBuilder::Parse(const QByteArray& bytes, int options, const std::atomic<bool>* abandoned,
                                                     int parts, XMLTree::Outcome& outcome, QString* firstError,
                                                     XMLTree::Fallback* fallback, bool* declaresEntities, int* used) {
  using Outcome = XMLTree::Outcome;
  if (used) *used = 1;
  outcome = Outcome::Refused;
  if (fallback) *fallback = XMLTree::Fallback::None;
  if (declaresEntities) *declaresEntities = false;
  if (bytes.size() >= std::numeric_limits<int>::max()) return nullptr;
  // A large document's node and attribute blocks are made ready beside the parse.
  std::optional<XMLTreeBlockSupply> supply;
  static_assert(XMLTree::NodeBlocks::kBlockBytes == XMLTree::AttributeBlocks::kBlockBytes);
  if (bytes.size() >= kSuppliedFrom) supply.emplace(XMLTree::NodeBlocks::kBlockBytes);
  std::shared_ptr<XMLTree> tree;
  std::unique_ptr<XMLTreeBuilder> builder;
  Run run;
  if (parts > 1) {
    int joined = 1;
    tree = InParts(bytes, options, abandoned, parts, supply ? &*supply : nullptr, firstError, run, builder, joined);
    if (used) *used = joined;
    if (abandoned && abandoned->load()) {
      outcome = Outcome::Cancelled;
      return nullptr;
    }
  }
  if (!tree) {
    // Read whole: the first part's reads where the parts did not hold, as every message and
    // limit is this one's.
    tree = std::make_shared<XMLTree>();
    tree->mSource = bytes;
    if (supply) {
      const auto take = [&supply] { return supply->Take(); };
      tree->mNodes.SetSupply(take);
      tree->mAttributes.SetSupply(take);
    }
    builder = std::make_unique<XMLTreeBuilder>(*tree);
    builder->abandoned = abandoned;
    builder->firstError = firstError;
    XMLChunkReader reader{&bytes, 0, abandoned};
    run = Run();
    if (firstError) firstError->clear();
    builder->Read(reader, options, true, run);
  }
  if (supply) {
    tree->mNodes.SetSupply({});
    tree->mAttributes.SetSupply({});
    supply->Finish();
  }
  tree->mEncoding = run.encoding;
  if (declaresEntities) *declaresEntities = builder->declaresEntities;
  if (abandoned && abandoned->load()) {
    outcome = Outcome::Cancelled;
    return nullptr;
  }
  if (builder->needsDocument) {
    outcome = Outcome::NeedsDocument;
    if (fallback) *fallback = builder->fallback;
    return nullptr;
  }
  if (builder->failed || !run.document || !run.wellFormed || tree->mNodes.empty() || !builder->rootDone) return nullptr;
  tree->mOwnText.squeeze();
  tree->mNameTexts.reserve(tree->mNames.size());
  for (const QByteArray& name : tree->mNames) tree->mNameTexts.push_back(DocumentText::FromUtf8(name));
  outcome = Outcome::Built;
  return tree;
}
