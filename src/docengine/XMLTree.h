#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// An immutable parsed XML document element with everything below it, as the reading side sees
// it: elements, texts, CDATA sections, comments and instructions, each one node of four 32-bit
// words in document order. Names are interned; texts and attribute values are byte ranges of
// the source wherever the parser read them unchanged from it, and of the tree's own text
// otherwise (references, line ends, other encodings). Texts are decoded when asked for.
//
// Built in one streaming pass of libxml2's parser with the same options as the full document,
// so what it refuses and accepts is the parser's. Documents with a document type (and so
// entities) are not built: they need the full document.
class XMLTree {
 public:
  // The W3C DOM node type numbers of the kinds the tree holds.
  enum class Kind : quint8 { Element = 1, Text = 3, CDATA = 4, Instruction = 7, Comment = 8 };
  static constexpr quint32 kNone = 0xFFFFFFFFu;

  enum class Outcome {
    Built,
    NeedsDocument,  // the document type or a reference needs the full document
    Refused,        // not well-formed, or a limit: the full document's parse says why
    Cancelled,
  };

  // An element's namespace declarations (name: the prefix, empty for the default; value: the
  // URI) come first, in source order, then its attributes.
  struct Attribute {
    quint32 name;  // name id; the high bit marks an element's last entry, the next a declaration
    quint32 start;
    quint32 length;  // the high bit marks a range of the tree's own text
  };

  // Parses bytes with the given libxml2 options. Between events it looks at abandoned (may be
  // null) and ends the parse when it is set. Answers null unless outcome is Built; firstError
  // (may be null) gets the parser's first report.
  static std::shared_ptr<const XMLTree> Parse(const QByteArray& bytes, int options,
                                              const std::atomic<bool>* abandoned, Outcome& outcome,
                                              QString* firstError = nullptr);

  // The document element.
  static constexpr quint32 Root() { return 0; }
  quint32 NodeCount() const { return static_cast<quint32>(mNodes.size()); }
  Kind KindOf(quint32 node) const { return static_cast<Kind>(mNodes[node].bits >> kKindShift); }
  bool IsElement(quint32 node) const { return KindOf(node) == Kind::Element; }
  quint32 FirstChild(quint32 node) const { return IsElement(node) ? mNodes[node].a : kNone; }
  quint32 NextSibling(quint32 node) const { return mNodes[node].next; }
  // Text nodes of white space only (space, tab, line feed, carriage return).
  bool IsBlank(quint32 node) const { return (mNodes[node].bits & kBlank) != 0; }
  // Elements: whether xml:space (on it or the nearest element above naming preserve or
  // default) keeps white-space texts among its children.
  bool Preserves(quint32 node) const { return (mNodes[node].bits & kPreserve) != 0; }

  // Elements: the qualified name; instructions: the target; other kinds: empty.
  QByteArray NameBytes(quint32 node) const;
  QString Name(quint32 node) const;
  // Texts, CDATA sections, comments and instructions: the content in UTF-8 as the parser
  // delivered it; elements: empty.
  QByteArray TextBytes(quint32 node) const;

  quint32 AttributeCount(quint32 node) const;
  const Attribute& AttributeAt(quint32 node, quint32 index) const { return mAttributes[mNodes[node].b + index]; }
  QByteArray AttributeName(const Attribute& attribute) const { return mNames[attribute.name & ~(kLast | kDeclaration)]; }
  static bool IsDeclaration(const Attribute& attribute) { return (attribute.name & kDeclaration) != 0; }
  // Instructions written without data ("<?target?>").
  bool HasNoData(quint32 node) const { return KindOf(node) == Kind::Instruction && (mNodes[node].bits & kBlank); }
  QByteArray AttributeValue(const Attribute& attribute) const { return Range(attribute.start, attribute.length); }

  // The encoding the parser read the document in, as the full document names it (empty when
  // it names none).
  const QString& Encoding() const { return mEncoding; }
  const QByteArray& Source() const { return mSource; }
  // What the tree holds beyond its source bytes.
  size_t MemoryBytes() const;

 private:
  friend struct XMLTreeBuilder;

  // bits: kind (top 4 bits), blank and preserve flags, name id (low 26 bits). Elements: a is
  // the first child, b the first attribute (kNone without). Others: a, b the text range.
  struct Node {
    quint32 bits;
    quint32 next;
    quint32 a;
    quint32 b;
  };
  static constexpr int kKindShift = 28;
  static constexpr quint32 kBlank = 1u << 27;
  static constexpr quint32 kPreserve = 1u << 26;
  static constexpr quint32 kNameMask = kPreserve - 1;
  static constexpr quint32 kLast = 1u << 31;
  static constexpr quint32 kDeclaration = 1u << 30;
  static constexpr quint32 kOwn = 1u << 31;

  QByteArray Range(quint32 start, quint32 length) const;

  QByteArray mSource;
  std::vector<Node> mNodes;
  std::vector<Attribute> mAttributes;
  std::vector<QByteArray> mNames;
  QByteArray mOwnText;
  QString mEncoding;
};
