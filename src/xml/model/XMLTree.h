#pragma once

#include <QByteArray>
#include <QString>

#include <QHash>

#include "xml/model/XMLTreePackedBlocks.h"
#include "xml/model/XMLValueExpansion.h"

#include <algorithm>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

// An immutable parsed XML document element with everything below it, as the reading side sees
// it: elements, texts, CDATA sections, comments, instructions and entity references, each one
// node of three 32-bit words (most held in two) in document order. Names are interned; texts
// and attribute values are byte ranges of the source wherever the parser read them unchanged
// from it, and of the tree's own text otherwise (references, line ends, other encodings).
// Texts are decoded when asked for.
//
// Built in one streaming pass of libxml2's parser with the same options as the full document,
// so what it refuses and accepts is the parser's. A large document read as UTF-8, without a
// document type or with one of plain-text entities only, is read in parts at once, each a
// parser's run over the prolog (its document type with it) and the document element's start
// tag followed by the source from a child element's start on; the
// parts are joined into the tree one pass builds, or, where any part does not hold, the
// document is read in one pass. A document type is read by the parser's own
// handlers, as for the full document: its entities are kept (a reference in content stays a
// reference node whose text is the entity's; references in attribute values are expanded when
// asked for), defaulted attributes are left out and defaulted namespace declarations kept, as
// the full document has them; external subsets are never loaded.
class XMLTree {
 public:
  // The W3C DOM node type numbers of the kinds the tree holds.
  enum class Kind : quint8 { Element = 1, Text = 3, CDATA = 4, EntityReference = 5, Instruction = 7, Comment = 8 };
  static constexpr quint32 kNone = 0xFFFFFFFFu;

  enum class Outcome {
    Built,
    NeedsDocument,  // what the tree cannot hold: see Fallback
    Refused,        // not well-formed, or a limit: the full document's parse says why
    Cancelled,
  };
  // Why a document that opens needs the full document.
  enum class Fallback {
    None,
    TooManyNames,     // more distinct names than a node's name field holds
    TooManyNodes,     // more nodes than 32-bit numbers count
    TextTooLong,      // one text of 2 GB or more
    EntityLimit,      // one of the parser's limits in a document that declares entities
  };
  static const char* FallbackName(Fallback reason);

  // An element's namespace declarations (name: the prefix, empty for the default; value: the
  // URI) come first, in source order, then its attributes.
  struct Attribute {
    quint32 name;  // name id; the high bit marks an element's last entry, the next a declaration,
                   // the third a value holding entity references (in the parser's "&name;" form)
    quint32 start;
    quint32 length;  // the high bit marks a range of the tree's own text
  };

  // Parses bytes with the given libxml2 options. Between events it looks at abandoned (may be
  // null) and ends the parse when it is set. Answers null unless outcome is Built; firstError
  // (may be null) gets the parser's first report.
  static std::shared_ptr<const XMLTree> Parse(const QByteArray& bytes, int options,
                                              const std::atomic<bool>* abandoned, Outcome& outcome,
                                              QString* firstError = nullptr, Fallback* fallback = nullptr,
                                              bool* declaresEntities = nullptr);
  // The same parse read in about that many parts at once, at any size (for tests), as a large
  // document is read where its prolog allows it; used (may be null) gets the number of parts
  // the tree was joined from (1: read whole).
  static std::shared_ptr<const XMLTree> ParseInParts(const QByteArray& bytes, int options, int parts, Outcome& outcome,
                                                     QString* firstError = nullptr, int* used = nullptr);

  // The document element.
  static constexpr quint32 Root() { return 0; }
  quint32 NodeCount() const { return mNodes.size(); }
  Kind KindOf(quint32 node) const { return kKinds[mNodes.StoredAt(node).bits >> kKindShift]; }
  bool IsElement(quint32 node) const { return (mNodes.StoredAt(node).bits >> kKindShift) == 0; }
  // Nodes are in document order: an element's first child comes right after it.
  quint32 FirstChild(quint32 node) const { return (mNodes.StoredAt(node).bits & kChildren) ? node + 1 : kNone; }
  quint32 NextSibling(quint32 node) const {
    const NodePacking::Stored& n = mNodes.StoredAt(node);
    if (n.bits & kLastChild) return kNone;
    return (n.bits >> kKindShift) == 0 ? n.x : node + 1;
  }
  // One past the node's last descendant: the nodes of its subtree are node up to this.
  quint32 SubtreeEnd(quint32 node) const { return IsElement(node) ? mNodes.StoredAt(node).x : node + 1; }
  // Text nodes of white space only (space, tab, line feed, carriage return).
  bool IsBlank(quint32 node) const { return KindOf(node) == Kind::Text && (mNodes.StoredAt(node).bits & kBlank) != 0; }
  // Elements: whether xml:space (on it or the nearest element above naming preserve or
  // default) keeps white-space texts among its children.
  bool Preserves(quint32 node) const { return IsElement(node) && (mNodes.StoredAt(node).bits & kPreserve) != 0; }

  // Elements: the qualified name; instructions: the target; entity references: the entity's
  // name; other kinds: empty.
  QByteArray NameBytes(quint32 node) const;
  QString Name(quint32 node) const;
  // The name with this id, decoded once at the parse's end.
  const QString& NameText(quint32 id) const { return mNameTexts[id]; }
  // Texts, CDATA sections, comments and instructions: the content in UTF-8 as the parser
  // delivered it; entity references: the entity's replacement text (empty when undeclared or
  // external); elements: empty.
  QByteArray TextBytes(quint32 node) const;

  quint32 AttributeCount(quint32 node) const;
  Attribute AttributeAt(quint32 node, quint32 index) const { return mAttributes[FirstAttribute(node) + index]; }
  QByteArray AttributeName(const Attribute& attribute) const { return mNames[attribute.name & kNameMask]; }
  const QString& AttributeNameText(const Attribute& attribute) const { return mNameTexts[attribute.name & kNameMask]; }
  static bool IsDeclaration(const Attribute& attribute) { return (attribute.name & kDeclaration) != 0; }
  static bool HasReferences(const Attribute& attribute) { return (attribute.name & kReferences) != 0; }
  // Instructions written without data ("<?target?>").
  bool HasNoData(quint32 node) const { return KindOf(node) == Kind::Instruction && (mNodes.StoredAt(node).bits & kBlank); }
  // The element's name id: the same id is the same name.
  quint32 NameId(quint32 node) const { return (IsElement(node) ? mNodes.StoredAt(node).bits : mNodes[node].bits) & kNameMask; }
  // The value in UTF-8, entity references expanded (to at most 2^24 characters).
  QByteArray AttributeValue(const Attribute& attribute) const;
  // The value with references expanded, cut at limit characters, as the full document's
  // expansion answers it.
  QString AttributeValueText(const Attribute& attribute, qsizetype limit, const std::function<bool()>& cancelled = {}) const;
  // An entity reference's replacement text with the references in it expanded, as the reader
  // of the document sees it, cut at limit characters; empty for an undeclared entity.
  QString ReferenceText(quint32 node, qsizetype limit, const std::function<bool()>& cancelled = {}) const;
  // The value as the parser delivered it: references in "&name;" form, an ampersand as "&#38;".
  QByteArray RawAttributeValue(const Attribute& attribute) const { return Range(attribute.start, attribute.length); }
  // Calls text(bytes) and reference(name) for the parts of a delivered value, in order.
  static void SplitValue(const QByteArray& raw, const std::function<void(const QByteArray&)>& text,
                         const std::function<void(const QByteArray&)>& reference);

  // Whether no node's search text (labels, names, texts, values) can hold the query, answered
  // true only where that is certain: a document of ASCII text and a query whose case-folded
  // form is ASCII, with a part between white space found nowhere in the source, the tree's own
  // text or the names. Reads the source at most once a part.
  bool SurelyLacks(const QString& query) const { return FirstPossibleMatch(query) == kNone; }
  // The same pass, answering further: a source offset such that no node whose source ranges
  // all end at or before it can match (0 when that is not certain), or kNone when no node can.
  // A part found nowhere but in the source, at its first place there, bounds every node that
  // could hold it.
  quint32 FirstPossibleMatch(const QString& query) const;
  // One past the last source byte of the node's texts and attribute values taken from the
  // source (0 when it has none).
  quint32 SourceEnd(quint32 node) const;

  // Where the document element's start tag begins and its end tag (or empty-element tag) ends,
  // as source offsets; kNone when the parser read the document through an encoding converter.
  quint32 RootOpen() const { return mRootOpen; }
  quint32 RootFinish() const { return mRootFinish; }
  // Whether the document type declares attributes: their defaults and declared types depend on
  // the element's name.
  bool DeclaresAttributes() const { return mDeclaresAttributes; }

  // The tree of newSource, which is this tree's source with one element's name replaced by
  // name in its start tag and its end tag: shifts are the places just past the old name in each
  // tag (one for an empty-element tag), each with the length the name gained. Every source
  // offset at or after a place moves by its delta (the deltas add up). Null where the name
  // cannot be held.
  struct Shift {
    quint32 at;
    qint64 delta;
  };
  std::shared_ptr<const XMLTree> Renamed(const QByteArray& newSource, quint32 element, const QByteArray& name,
                                         const std::vector<Shift>& shifts) const;
  // The tree of newSource, which is this tree's source with the content of one text, CDATA
  // section or comment (a range of the source) replaced: the node's text is then the source's
  // [start, start + length), and every source offset at or after oldEnd (the old content's end)
  // moves by delta. The caller vouches that a parse of newSource reads that content unchanged
  // from it in one node. Null for other kinds.
  std::shared_ptr<const XMLTree> WithText(const QByteArray& newSource, quint32 node, quint32 start, quint32 length,
                                          quint32 oldEnd, qint64 delta) const;

  // The tree of newSource, which is this tree's source with an element of the given name (no
  // attributes) appended to element's content: at is where its bytes went in (for an
  // empty-element tag, where its "/>" stood), delta what the source grew by; every source
  // offset at or after at moves by delta. The new element holds one text, the source's
  // [textStart, textStart + textLength), unless textLength is 0. The caller vouches that a
  // parse of newSource reads that name and that text unchanged from it, in nodes of their own.
  // Null where the name cannot be held.
  std::shared_ptr<const XMLTree> WithChild(const QByteArray& newSource, quint32 element, const QByteArray& name,
                                           quint32 at, qint64 delta, quint32 textStart, quint32 textLength) const;
  // The tree of newSource, which is this tree's source with the bytes of one element (not the
  // document element), a child of parent, taken out: at is where they stood, delta minus their
  // length; every source offset at or after at moves by delta. The caller vouches that the
  // nodes around it are not texts a parse would join. Null for other kinds.
  std::shared_ptr<const XMLTree> WithoutChild(const QByteArray& newSource, quint32 parent, quint32 element, quint32 at,
                                              qint64 delta) const;

  // The encoding the parser read the document in, as the full document names it (empty when
  // it names none).
  const QString& Encoding() const { return mEncoding; }
  const QByteArray& Source() const { return mSource; }
  // What the tree holds beyond its source bytes.
  size_t MemoryBytes() const;

 private:
  friend struct XMLTreeBuilder;

  // Only spaces, tabs and line breaks: a text node of such bytes is marked blank.
  static bool Blank(const char* text, qsizetype length);

  // Three words a node, held in two where they can be (NodePacking). bits: kind (top 3 bits),
  // flags, name id (low 25 bits). Elements: x is one past the last node of the subtree (the
  // next sibling unless the last child), y the first attribute (kNone without). Others: x, y
  // the text range.
  struct Node {
    quint32 bits;
    quint32 x;
    quint32 y;
  };
  static constexpr int kKindShift = 29;
  static constexpr Kind kKinds[8] = {Kind::Element, Kind::Text,            Kind::CDATA,   Kind::Instruction,
                                     Kind::Comment, Kind::EntityReference, Kind::Element, Kind::Element};
  static constexpr quint32 kBlank = 1u << 28;  // texts: white space only; instructions: no data
  static constexpr quint32 kPreserve = 1u << 27;
  static constexpr quint32 kLastChild = 1u << 26;
  static constexpr quint32 kChildren = 1u << 25;
  static constexpr quint32 kNameMask = kChildren - 1;
  static constexpr quint32 kLast = 1u << 31;
  static constexpr quint32 kDeclaration = 1u << 30;
  static constexpr quint32 kReferences = 1u << 29;
  static constexpr quint32 kOwn = 1u << 31;

  // A node is held in two words where its third says nothing the first cannot hold: an
  // element without attributes (y kNone), and a text, CDATA section or comment of less than
  // 32 MiB, whose length goes in the first word's name bits and its own-text mark in kPreserve
  // (both unused by those kinds). Any other keeps y beside its block.
  struct NodePacking {
    struct Stored {
      quint32 bits;
      quint32 x;
    };
    static bool Pack(const Node& node, Stored& stored, quint32& side) {
      stored.x = node.x;
      const quint32 code = node.bits >> kKindShift;
      if (code == 0 && node.y == kNone) {
        stored.bits = node.bits;
        return false;
      }
      if ((code == 1 || code == 2 || code == 4) && (node.bits & (kNameMask | kPreserve)) == 0 &&
          (node.y & ~kOwn) <= kNameMask) {
        stored.bits = node.bits | (node.y & kNameMask) | ((node.y & kOwn) ? kPreserve : 0);
        return false;
      }
      stored.bits = node.bits;
      side = node.y;
      return true;
    }
    static Node Unpack(const Stored& stored, const quint32* side) {
      if (side) return {stored.bits, stored.x, *side};
      if ((stored.bits >> kKindShift) == 0) return {stored.bits, stored.x, kNone};
      return {stored.bits & ~(kNameMask | kPreserve), stored.x,
              (stored.bits & kNameMask) | ((stored.bits & kPreserve) ? kOwn : 0)};
    }
  };
  using NodeBlocks = XMLTreePackedBlocks<Node, NodePacking>;
  // An attribute is held in two words where its value is a range of the source of less than
  // 16 bytes: the length goes in the name word's bits 25 to 28, unused there.
  struct AttributePacking {
    struct Stored {
      quint32 name;
      quint32 start;
    };
    static constexpr int kLengthShift = 25;
    static constexpr quint32 kShortLength = 0xFu << kLengthShift;
    static bool Pack(const Attribute& attribute, Stored& stored, quint32& side) {
      stored.start = attribute.start;
      if ((attribute.name & kShortLength) == 0 && attribute.length <= (kShortLength >> kLengthShift)) {
        stored.name = attribute.name | (attribute.length << kLengthShift);
        return false;
      }
      stored.name = attribute.name;
      side = attribute.length;
      return true;
    }
    static Attribute Unpack(const Stored& stored, const quint32* side) {
      if (side) return {stored.name, stored.start, *side};
      return {stored.name & ~kShortLength, stored.start, (stored.name & kShortLength) >> kLengthShift};
    }
  };
  using AttributeBlocks = XMLTreePackedBlocks<Attribute, AttributePacking>;
  // An element's first attribute (kNone without).
  quint32 FirstAttribute(quint32 node) const { return mNodes.HasSide(node) ? mNodes.SideAt(node) : kNone; }

  QByteArray Range(quint32 start, quint32 length) const;
  // The first attribute of the first element from node on (the attribute count when none).
  quint32 FirstAttributeFrom(quint32 node) const;
  // A copy for newSource whose source offsets move by the shifts (see Renamed): runDelta(node)
  // is what node's text offset moves by, the same along runs of nodes; changed (a node to be
  // altered by the caller) and the attributes from firstAttribute on are copied, not shared.
  std::shared_ptr<XMLTree> Moved(const QByteArray& newSource, const std::vector<Shift>& shifts, quint32 changed,
                                 const std::function<qint64(quint32)>& runDelta, quint32 firstAttribute) const;
  // The id of a name the tree holds (kNone when it holds none), and a new name's id.
  quint32 NameId(const QByteArray& name) const;
  quint32 AddName(const QByteArray& name);
  // A tree for newSource with this one's names, entities and declarations and its document
  // element's tags at their moved places; its nodes and attributes are the caller's to fill.
  std::shared_ptr<XMLTree> CopyFor(const QByteArray& newSource, const std::function<quint32(quint32)>& moved) const;
  // For the blocks a splice builds again (from rebuilt on): a text node's offset stored whole,
  // its old block's shift added and delta with it; the blocks before keep their shifts.
  static void StoreWhole(Node& node, quint32 index, quint32 rebuilt, const std::vector<quint32>& oldShifts,
                         qint64 delta);
  void KeepShiftsBefore(quint32 rebuilt, const std::vector<quint32>& oldShifts);

  // A source offset of the node's text: what it holds plus its block's shift.
  quint32 SourceStart(quint32 node) const {
    const quint32 x = mNodes.StoredAt(node).x;
    return mNodeShifts.empty() ? x : x + mNodeShifts[NodeBlocks::BlockOf(node)];
  }

  QByteArray mSource;
  NodeBlocks mNodes;
  // Per block of nodes, what the source offsets of its texts move by: a renamed tree shares the
  // blocks whose texts only moved (empty: none moved).
  std::vector<quint32> mNodeShifts;
  AttributeBlocks mAttributes;
  std::vector<QByteArray> mNames;
  std::vector<QString> mNameTexts;
  QByteArray mOwnText;
  QString mEncoding;
  // The document type's general entities by name, for the expansion of attribute values.
  struct Entity {
    QByteArray content;
    bool hasContent = false;
    bool predefined = false;
  };
  QHash<QByteArray, Entity> mEntities;
  XMLValueExpansion::Lookup EntityLookup() const;
  quint32 mRootOpen = kNone;
  quint32 mRootFinish = kNone;
  bool mDeclaresAttributes = false;
};
