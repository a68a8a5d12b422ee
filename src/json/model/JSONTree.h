#pragma once

#include "tree/base/LargeBlockAllocator.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// An immutable parsed JSON document: every value is one node in a flat array, in document
// (pre-)order, with the byte ranges of its key and value in the source. Nothing is decoded at
// load time; texts are made from the ranges when they are asked for. Member order and
// duplicate members are kept; numbers stay their source lexeme.
class JSONTree {
 public:
  enum class Kind : quint8 { Null = 0, Boolean, Number, String, Array, Object };

  // Offsets are 32-bit: the parser reads documents of up to 4 GiB. A value's kind is read from
  // the first byte of its text and its end is found from the text, so the tree keeps one start
  // per value and, for arrays and objects only, where their subtree ends and their child count.
  // A member's key is found again from its value (the quoted text before the colon).
  struct Node {
    quint32 valueStart = 0;  // first byte of the value's token in the source
    quint32 valueEnd = 0;    // one past its last byte (closing bracket, quote or lexeme end)
    quint32 subtreeEnd = 0;  // index one past the node's last descendant
    quint32 bits = 0;        // child count (low 29 bits) and kind (high 3 bits)
  };
  static constexpr quint32 kChildMask = 0x1FFFFFFF;
  static constexpr int kKindShift = 29;

  struct Container {
    quint32 subtreeEnd = 0;
    quint32 childCount = 0;
  };
  // What a parse fills, about six bytes a value. Values come in blocks of 64: per block the
  // start of its first value, a mask of the containers among its values and the number of
  // containers before it. Per value its start as 16 bits past the block's (a block whose text
  // spans more keeps full starts aside). Per container, in document order, its subtree size and
  // child count in 32 bits; the few that do not fit are kept aside, found by their position.
  class Storage {
   public:
    quint32 Count() const { return static_cast<quint32>(mLow.size()); }
    quint32 ContainerCount() const { return static_cast<quint32>(mContainers.size()); }

    // Adds the next value; for a container, its position among the containers.
    __attribute__((always_inline)) quint32 Add(quint32 start, bool container) {
      const quint32 i = Count();
      if ((i & 63) == 0) NewBlock(start);
      const quint32 offset = start - mBlockStart;
      if (__builtin_expect(offset <= 0xFFFF && !mBlockWide, 1)) {
        mLow.push_back(static_cast<quint16>(offset));
      } else {
        AddWide(i, start);
      }
      if (!container) return 0;
      mBlockMask |= quint64(1) << (i & 63);
      mContainers.push_back(0);
      return ContainerCount() - 1;
    }
    // Fills in a container's record once its last descendant is in.
    void Close(quint32 position, quint32 node, quint32 subtreeEnd, quint32 childCount) {
      const quint32 size = subtreeEnd - node;
      if (size < kSizeLimit && childCount < kCountLimit) {
        mContainers[position] = size | (childCount << kCountShift);
      } else {
        mContainers[position] = kEscaped;
        mEscaped.push_back(Escaped{position, Container{subtreeEnd, childCount}});
      }
    }
    // The container's end offset, for trees whose ends are not found from the text.
    void KeepEnd(quint32 end) { mEnds.push_back(end); }
    // Adds old's values [from, to) as they are, their starts moved by startShift and their
    // numbers by Count() - from; each record of changed (by old value, ascending; in the new
    // numbers) takes the place of its value's own. Gives the number of changed records used.
    struct Changed {
      quint32 node;
      Container record;
    };
    size_t CopyFrom(const Storage& old, quint32 from, quint32 to, qint64 startShift, const std::vector<Changed>& changed);
    // Room for a tree of about this many values and containers, made at once.
    void Reserve(quint32 values, quint32 containers);
    // Lays down, in an empty store, a container starting at start whose members are the values
    // of parts, in order (each a run of the container's members, numbered from 0, with no ends
    // kept): the tables Add and Close give value by value, made by up to threads at once. The
    // parts are used up: their tables go back to the system as they are read, and are left only
    // to be destroyed.
    void JoinParts(quint32 start, const std::vector<Storage*>& parts, quint32 members, int threads);
    void Finish();

    quint32 Start(quint32 i) const {
      const Block& b = mBlocks[i >> 6];
      return b.wide == kNarrow ? b.startBase + mLow[i] : mWide[b.wide + (i & 63)];
    }
    bool IsContainer(quint32 i) const { return (mBlocks[i >> 6].containerMask >> (i & 63)) & 1; }
    quint32 Position(quint32 i) const {
      const Block& b = mBlocks[i >> 6];
      return b.containerBase + static_cast<quint32>(__builtin_popcountll(b.containerMask & ((quint64(1) << (i & 63)) - 1)));
    }
    // The record of the container at value i.
    Container Record(quint32 i) const {
      const quint32 position = Position(i);
      const quint32 packed = mContainers[position];
      if (packed != kEscaped) return Container{i + (packed & (kSizeLimit - 1)), packed >> kCountShift};
      return FindEscaped(position);
    }
    bool HasEnds() const { return !mEnds.empty(); }
    size_t MemoryBytes() const {
      return mBlocks.size() * sizeof(Block) + mLow.size() * sizeof(quint16) + mWide.size() * sizeof(quint32) +
             mContainers.size() * sizeof(quint32) + mEscaped.size() * sizeof(Escaped) + mEnds.size() * sizeof(quint32);
    }
    quint32 End(quint32 i) const { return mEnds[Position(i)]; }

   private:
    struct Block {
      quint64 containerMask;
      quint32 containerBase;
      quint32 startBase;
      quint32 wide;  // first of the block's full starts, or kNarrow
    };
    struct Escaped {
      quint32 position;
      Container record;
    };
    static constexpr quint32 kNarrow = 0xFFFFFFFF;
    static constexpr int kCountShift = 20;
    static constexpr quint32 kSizeLimit = quint32(1) << kCountShift;
    static constexpr quint32 kCountLimit = (quint32(1) << (32 - kCountShift)) - 1;
    static constexpr quint32 kEscaped = 0xFFFFFFFF;

    Container FindEscaped(quint32 position) const;
    struct CopyRun {
      const Storage& old;
      qint64 startShift;
      qint64 nodeShift;
      std::vector<Changed>::const_iterator next;
      std::vector<Changed>::const_iterator last;
      quint32 oldPosition;  // of the next container to copy
      size_t used;
    };
    void CopyEach(CopyRun& run, quint32 from, quint32 to);
    void CopyBlocks(CopyRun& run, quint32 from, quint32 blocks);
    void NewBlock(quint32 start);
    void AddWide(quint32 i, quint32 start);

    LargeArray<Block> mBlocks;
    LargeArray<quint16> mLow;
    LargeArray<quint32> mWide;
    LargeArray<quint32> mContainers;
    std::vector<Escaped> mEscaped;  // sorted by position once finished
    LargeArray<quint32> mEnds;
    // The block being filled, written to mBlocks when the next one starts and at the end.
    quint64 mBlockMask = 0;
    quint32 mBlockStart = 0;
    bool mBlockWide = false;
  };

  // Deepest nesting accepted; walks over the tree never recurse, this bounds outside input.
  static constexpr int kMaxDepth = 1024;
  // JSON's white space: space, tab, line feed, carriage return (one compare for the usual byte
  // above the space).
  static bool IsSpace(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= ' ' && ((1ull << u) & ((1ull << ' ') | (1ull << '\n') | (1ull << '\r') | (1ull << '\t')));
  }
  // Largest text the parser takes (its own limit, less its padding).
  static constexpr qint64 kMaxText = qint64(0xFFFFFFFF) - 64;

  using NodeArray = std::vector<Node, LargeBlockAllocator<Node>>;

  struct ParseError {
    QString message;
    qint64 offset = -1;  // byte offset in the parsed text, -1 when the parser gives none
    bool cancelled = false;  // the cancel flag ended the parse; no message
  };

  // Parses UTF-8 JSON text (without a byte-order mark). Returns nullptr and fills error on
  // failure. The text is referenced, not copied: the tree keeps the QByteArray alive.
  // With a cancel flag, the parse looks at it every few thousand values. checkedUtf8 tells that
  // the caller has already found the text to be valid UTF-8.
  static std::shared_ptr<const JSONTree> Parse(const QByteArray& text, ParseError& error,
                                               const std::atomic<bool>* cancelled = nullptr, bool checkedUtf8 = false);

  // The plain simdjson walk alone, which the direct parse must agree with (for tests).
  static std::shared_ptr<const JSONTree> ParseReference(const QByteArray& text, ParseError& error);
  // The parse of a large text at any size, in about that many parts, by up to four threads (for
  // tests).
  static std::shared_ptr<const JSONTree> ParseInParts(const QByteArray& text, ParseError& error, int parts);

  const QByteArray& Text() const { return mText; }
  // What the tree holds beside its text.
  size_t MemoryBytes() const { return mStore.MemoryBytes(); }
  quint32 NodeCount() const { return mStore.Count(); }
  // A value's ranges, child count and kind, put together.
  Node At(quint32 index) const;

  quint32 ValueStart(quint32 index) const { return mStore.Start(index); }
  quint32 ValueEnd(quint32 index) const;
  Kind KindOf(quint32 index) const { return KindOfByte(mData[mStore.Start(index)]); }
  bool IsContainer(quint32 index) const { return mStore.IsContainer(index); }
  quint32 ChildCount(quint32 index) const { return IsContainer(index) ? mStore.Record(index).childCount : 0; }
  quint32 FirstChild(quint32 index) const { return index + 1; }
  quint32 NextSibling(quint32 index) const { return IsContainer(index) ? mStore.Record(index).subtreeEnd : index + 1; }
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
  // limit, generation stops soon after the text passes that many bytes (for previews). With
  // cancelled, it is asked every 256 KiB of text, and true ends the text where it stands.
  QByteArray Generate(quint32 index, qsizetype limit = -1, const std::function<bool()>& cancelled = {}) const;

 private:
  // Makes the tree of an edited text from the tree before the edit (docengine/edit).
  friend class JSONTreeSplice;

  static Kind KindOfByte(char c) {
    switch (c) {
      case '{': return Kind::Object;
      case '[': return Kind::Array;
      case '"': return Kind::String;
      case 't': case 'f': return Kind::Boolean;
      case 'n': return Kind::Null;
      default: return Kind::Number;
    }
  }
  quint32 ScalarEnd(quint32 index) const;
  // At least as many bytes as Generate writes for the value without a limit.
  qsizetype GeneratedSizeBound(quint32 index) const;
  static std::shared_ptr<const JSONTree> ParseWith(const QByteArray& text, ParseError& error, bool direct,
                                                   const std::atomic<bool>* cancelled, bool checkedUtf8, int parts,
                                                   int threads);

  QByteArray mText;
  const char* mData = nullptr;
  Storage mStore;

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
