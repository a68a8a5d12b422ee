#pragma once

#include "docengine/LargeBlockAllocator.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// An immutable parsed JSON document: every value is one node in a flat array, in document
// (pre-)order, with the byte ranges of its key and value in the source. Nothing is decoded at
// load time; texts are made from the ranges when they are asked for. Member order and
// duplicate members are kept; numbers stay their source lexeme.
class JSONTree {
 public:
  enum class Kind : quint8 { Null = 0, Boolean, Number, String, Array, Object };

  // Offsets are 32-bit: the parser reads documents of up to 4 GiB. Sixteen bytes per value; a
  // member's key is found again from its value (the quoted text before the colon).
  struct Node {
    quint32 valueStart = 0;  // first byte of the value's token in the source
    quint32 valueEnd = 0;    // one past its last byte (closing bracket, quote or lexeme end)
    quint32 subtreeEnd = 0;  // index one past the node's last descendant
    quint32 bits = 0;        // child count (low 29 bits) and kind (high 3 bits)
  };
  static constexpr quint32 kChildMask = 0x1FFFFFFF;
  static constexpr int kKindShift = 29;

  // Deepest nesting accepted; walks over the tree never recurse, this bounds outside input.
  static constexpr int kMaxDepth = 1024;
  // Largest text the parser takes (its own limit, less its padding).
  static constexpr qint64 kMaxText = qint64(0xFFFFFFFF) - 64;

  using NodeArray = std::vector<Node, LargeBlockAllocator<Node>>;

  struct ParseError {
    QString message;
    qint64 offset = -1;  // byte offset in the parsed text, -1 when the parser gives none
  };

  // Parses UTF-8 JSON text (without a byte-order mark). Returns nullptr and fills error on
  // failure. The text is referenced, not copied: the tree keeps the QByteArray alive.
  static std::shared_ptr<const JSONTree> Parse(const QByteArray& text, ParseError& error);

  const QByteArray& Text() const { return mText; }
  quint32 NodeCount() const { return static_cast<quint32>(mNodes.size()); }
  const Node& At(quint32 index) const { return mNodes[index]; }

  Kind KindOf(quint32 index) const { return static_cast<Kind>(mNodes[index].bits >> kKindShift); }
  bool IsContainer(quint32 index) const {
    const Kind k = KindOf(index);
    return k == Kind::Array || k == Kind::Object;
  }
  quint32 ChildCount(quint32 index) const { return mNodes[index].bits & kChildMask; }
  quint32 FirstChild(quint32 index) const { return index + 1; }
  quint32 NextSibling(quint32 index) const { return mNodes[index].subtreeEnd; }
  // The child at a position, walking the siblings (array items are not indexed).
  quint32 ChildAt(quint32 parent, quint32 position) const;

  // Source lexeme of a scalar: a number as written, "true", "false", "null", a string with quotes.
  QByteArray RawValue(quint32 index) const;
  // The raw body of a member's key (inside its quotes): offset of its first byte and its length.
  void KeyRange(quint32 index, qsizetype& start, qsizetype& length) const;
  // Decoded UTF-8 bytes of a member key, and of a string value.
  QByteArray KeyBytes(quint32 index) const;
  QByteArray StringBytes(quint32 index) const;
  bool BooleanValue(quint32 index) const;
  // True when the member's decoded key equals the UTF-8 bytes, without decoding unescaped keys.
  bool KeyEquals(quint32 index, const QByteArray& utf8) const;
  bool StringEscaped(quint32 index) const;

  // Decodes the inside of a JSON string literal (no quotes). False at a bad escape.
  static bool DecodeStringBody(const char* data, qsizetype length, QByteArray& out,
                               qsizetype* errorAt = nullptr);
  // The value written as a JSON string literal, with the characters JSON requires escaped.
  static void AppendStringLiteral(QByteArray& out, const char* utf8, qsizetype length);

  // JSON text of a value: compact off, two spaces per level, members in source order. With a
  // limit, generation stops soon after the text passes that many bytes (for previews).
  QByteArray Generate(quint32 index, qsizetype limit = -1) const;

 private:
  // Makes the tree of an edited text from the tree before the edit (docengine/edit).
  friend class JSONTreeSplice;

  QByteArray mText;
  NodeArray mNodes;

};

// A handle on one value of a parsed tree; cheap to copy, safe to share between threads.
struct JSONValue {
  std::shared_ptr<const JSONTree> tree;
  quint32 index = 0;

  bool IsValid() const { return tree != nullptr; }
  JSONTree::Kind Kind() const { return tree->KindOf(index); }
  bool IsNull() const { return !tree || Kind() == JSONTree::Kind::Null; }
  bool operator==(const JSONValue& other) const { return tree == other.tree && index == other.index; }
};

Q_DECLARE_METATYPE(JSONValue)
