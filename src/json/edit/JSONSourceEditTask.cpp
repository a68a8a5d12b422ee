/*
 * Edits a JSON document by replacing one byte range of its source, so the bytes outside that range
 * keep their layout and spelling. PrepareJSONTreeEdit looks up the draft's tree, EditJSONTree
 * walks the row path to the target and makes the splice, and EditedJSONRoot gets the tree of the
 * new text, from which the preview is written. Containers are read from the draft's tree when it
 * is known and otherwise scanned from the text. mDraftTree, mJSONSplice, mJSONSpliceBuild and
 * mSplicedTreeText carry state between these steps, so EditJSONTree must run before
 * EditedJSONRoot. Display and export formatting use the same token writer.
 */
#include "json/edit/JSONSourceEditTask.h"
#include "json/JSONSnapshots.h"
#include "tree/SourceSnapshotCache.h"
#include "json/edit/JSONTreeSplice.h"
#include "tree/edit/SourceFileSnapshots.h"
#include "tree/edit/SourceSplice.h"
#include "json/JSONRowPath.h"
#include "tree/base/LargeText.h"
#include "core/ByteOrderMark.h"
#include "core/DocumentText.h"

#include "core/GlobalHelpers.h"
#include "core/InvalidArgumentException.h"
#include "core/NumericText.h"
#include "core/UniversalExtension.h"
#include "json/model/JSONTree.h"
#include "tree/StructuredSourceTask.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <system_error>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <system_error>
#endif

namespace {

// The first offset at or after p below end whose byte is a quote or a backslash (end when
// none): the bytes a string scan has to look at.
qint64 NextQuoteOrEscape(const char* data, qint64 p, qint64 end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i escape = _mm_set1_epi8('\\');
  // A block is loaded only while 16 whole bytes remain, so no load reads past end; the load needs
  // no alignment.
  for (; p + 16 <= end; p += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
    const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, escape)));
    // Bit k of the mask stands for byte p + k, so the lowest set bit is the earliest hit: a mask
    // of 0b1000 means p + 3.
    if (mask) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  // Handles the last bytes, fewer than 16, or the whole range where SSE2 is not available.
  for (; p < end; ++p)
    if (data[p] == '"' || data[p] == '\\') return p;
  return end;
}

// One past the bracket that closes the container opened at offset, or -1 when the text ends
// first (inString tells whether it ended inside a string). Brackets are counted without
// pairing their kinds; brackets inside strings do not count. Blocks of 64 bytes without a
// backslash are classified at once: escaped bytes are found from the runs of backslashes, and a
// running parity of the remaining quotes marks what lies in strings.
qint64 ContainerEnd(const char* data, qint64 offset, qint64 length, bool& inString) {
  // The bracket at offset is already counted, so the scan starts one byte after it with depth 1
  // and is done when depth falls to 0.
  qint64 depth = 1;
  qint64 p = offset + 1;
  bool escaped = false;
  inString = false;
  // Works byte by byte on the same p, depth, escaped and inString as the block loop, so it can
  // carry on from wherever that loop stopped, even inside a string or right after a backslash.
  auto scalar = [&](qint64 stop) -> qint64 {
    for (; p < stop; ++p) {
      const char c = data[p];
      if (inString) {
        if (escaped)
          escaped = false;
        else if (c == '\\')
          escaped = true;
        else if (c == '"')
          inString = false;
      } else if (c == '"') {
        inString = true;
      } else if (c == '{' || c == '[') {
        // Only closers reach the decrement in the next branch, because the test of the character
        // comes first in its condition.
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        return p + 1;
      }
    }
    return -1;
  };
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i openBrace = _mm_set1_epi8('{');
  const __m128i openBracket = _mm_set1_epi8('[');
  const __m128i closeBrace = _mm_set1_epi8('}');
  const __m128i closeBracket = _mm_set1_epi8(']');
  while (p + 64 <= length) {
    // One bit for each of the 64 bytes, bit i for byte p + i: quotes, backslashes, openers and
    // closers.
    quint64 q = 0, b = 0, o = 0, c = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p + 16 * k));
      const int shift = 16 * k;
      // The cast to quint16 drops any sign extension before the shift; without it a high bit could
      // spill into the bits of the other three blocks.
      q |= quint64(static_cast<quint16>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, quote)))) << shift;
      b |= quint64(static_cast<quint16>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, backslash)))) << shift;
      o |= quint64(static_cast<quint16>(_mm_movemask_epi8(
               _mm_or_si128(_mm_cmpeq_epi8(block, openBrace), _mm_cmpeq_epi8(block, openBracket)))))
           << shift;
      c |= quint64(static_cast<quint16>(_mm_movemask_epi8(
               _mm_or_si128(_mm_cmpeq_epi8(block, closeBrace), _mm_cmpeq_epi8(block, closeBracket)))))
           << shift;
    }
    // A block without backslashes still has to come here when the block before ended in an
    // unpaired one, since its first byte is then escaped.
    if (b != 0 || escaped) {
      // A backslash escapes the next byte unless it is escaped itself: an odd run of them
      // escapes the byte after the run.
      const quint64 carry = escaped ? 1 : 0;
      // A backslash that is itself escaped by the previous block does not start an escape of its
      // own.
      b &= ~carry;
      const quint64 followsEscape = b << 1 | carry;
      constexpr quint64 kEven = 0x5555555555555555ULL;
      // Runs of backslashes that begin at an odd bit. Adding them to b ripples a carry through
      // each such run, which tells runs by the parity of their start.
      const quint64 oddStarts = b & ~kEven & ~followsEscape;
      quint64 evenStarts = 0;
      // The addition overflows just when a run that began at an odd bit reaches bit 63. Such a run
      // has odd length, so it escapes the first byte of the next block.
      const bool overflow = __builtin_add_overflow(oddStarts, b, &evenStarts);
      // With a backslash at bit 0 and a quote at bit 1, b is 1, followsEscape is 2 and the result
      // is 2, so the quote is dropped. With backslashes at bits 0 and 1 and a quote at bit 2 the
      // result is again 2, and the quote counts.
      const quint64 escapedBytes = (kEven ^ (evenStarts << 1)) & followsEscape;
      escaped = overflow;
      q &= ~escapedBytes;
    }
    // The shifts turn each bit into the parity of the quotes at or below it. Quotes at bits 2 and
    // 5 give ones at bits 2 to 4: the opening quote counts as inside, the closing one as outside.
    quint64 inside = q;
    inside ^= inside << 1;
    inside ^= inside << 2;
    inside ^= inside << 4;
    inside ^= inside << 8;
    inside ^= inside << 16;
    inside ^= inside << 32;
    // The parity assumes the block starts outside a string; when it starts inside one, the meaning
    // of each bit is reversed.
    if (inString) inside = ~inside;
    o &= ~inside;
    c &= ~inside;
    // The state after the last byte of this block is the state the next block, or the scalar tail,
    // starts with.
    inString = (inside >> 63) != 0;
    const qint64 closes = __builtin_popcountll(c);
    // With fewer closers than open levels, depth cannot reach 0 in this block whatever the order
    // of brackets, so the net count is enough.
    if (closes < depth) {
      depth += __builtin_popcountll(o) - closes;
    } else {
      // Here the container may close within the block, so the order matters: with depth 1, "}{"
      // ends it at the first byte although the net count is unchanged. Each step clears the lowest
      // mark. If no closer brings depth to 0, depth is already right for the next block.
      for (quint64 marks = o | c; marks; marks &= marks - 1) {
        const int bit = __builtin_ctzll(marks);
        if (o >> bit & 1) {
          ++depth;
        } else if (--depth == 0) {
          return p + bit + 1;
        }
      }
    }
    p += 64;
  }
#endif
  // Scans what is left after the blocks. On -1, inString keeps the state at the end of the text,
  // which JSONValueEnd uses to choose its message.
  return scalar(length);
}


// What a container scan looks for, read once from its arguments. A wanted part of the other
// kind than the container never matches.
struct ScanWants {
  // On an object, a part of type UInt is a member's position, a part that IsIntegerVariant accepts
  // is not taken for a name, and other set parts are names. On an array a set part is an index.
  // The name to check applies to objects alone.
  ScanWants(bool object, const QVariant& wanted, const QVariant& checkName)
      : wantIndex(!object && wanted.isValid() && !wanted.isNull()),
        wantKey(object && wanted.isValid() && !wanted.isNull() && !UniversalExtension::IsIntegerVariant(wanted)),
        wantPosition(object && wanted.typeId() == QMetaType::UInt),
        check(object && checkName.isValid() && !checkName.isNull()) {
    // A part that does not convert leaves indexOk false, so WantsIndex and WantsPosition match
    // nothing.
    if (wantIndex) wantedIndex = wanted.toLongLong(&indexOk);
    if (wantPosition) wantedIndex = wanted.toUInt(&indexOk);
    // Names are held as UTF-8 bytes so that they compare directly with decoded keys.
    if (wantKey) wantedKey = wanted.toString().toUtf8();
    if (check) checkKey = checkName.toString().toUtf8();
  }
  bool WantsIndex(qint64 index) const { return wantIndex && indexOk && wantedIndex == index; }
  // A member by its place among the object's members, in source order: one of a repeated name.
  bool WantsPosition(qint64 position) const { return wantPosition && indexOk && wantedIndex == position; }

  const bool wantIndex;
  const bool wantKey;
  const bool wantPosition;
  const bool check;
  bool indexOk = false;
  qint64 wantedIndex = -1;
  QByteArray wantedKey;
  QByteArray checkKey;
};

// Gives a zero byte outside the text, so callers can test for a bracket, comma or colon at an
// offset that may lie at or past the end.
char At(const QByteArray& text, qint64 offset) {
  return offset >= 0 && offset < text.size() ? text.at(offset) : '\0';
}

QByteArray StringLiteral(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  QByteArray out;
  JSONTree::AppendStringLiteral(out, utf8.constData(), utf8.size());
  return out;
}

// The decoded UTF-8 bytes of the key literal at [start, end), quotes included.
QByteArray DecodedKey(const QByteArray& text, qint64 start, qint64 end) {
  const char* body = text.constData() + start + 1;
  // Both quotes are left out: a literal at [4, 8) has its two-byte body at 5. The caller must pass
  // a range from JSONStringEnd, which holds at least the two quotes.
  const qsizetype length = static_cast<qsizetype>(end - start - 2);
  // Without a backslash there is nothing to decode, and the raw bytes are the key.
  if (!std::memchr(body, '\\', static_cast<size_t>(length))) return QByteArray(body, length);
  QByteArray decoded;
  if (!JSONTree::DecodeStringBody(body, length, decoded))
    throw InvalidArgumentException(QStringLiteral("A JSON property name could not be read."));
  return decoded;
}

}  // namespace

// Returns the offset just past the closing quote, and throws when offset is not on an opening
// quote or the string never closes.
qint64 JSONSourceEditTask::JSONStringEnd(const QByteArray& text, qint64 offset) {
  const qint64 length = text.size();
  if (offset < 0 || offset >= length || text.at(offset) != '"')
    throw InvalidArgumentException(QStringLiteral("An expected JSON string could not be found."));
  const char* data = text.constData();
  qint64 p = offset + 1;
  while ((p = NextQuoteOrEscape(data, p, length)) < length) {
    if (data[p] == '"') return p + 1;
    // After a backslash that is the last byte, p becomes length + 1; NextQuoteOrEscape then
    // returns length, the loop ends and the string is reported as incomplete.
    p += 2;  // the escaped byte is skipped unseen
  }
  throw InvalidArgumentException(QStringLiteral("A JSON string is incomplete."));
}

// Finds where a value ends from its first byte: strings and containers by their closing mark, the
// rest by the first delimiter or the end of the text. It finds extent only; it does not check that
// a scalar is valid JSON.
qint64 JSONSourceEditTask::JSONValueEnd(const QByteArray& text, qint64 offset) {
  const qint64 length = text.size();
  const QString missing = QStringLiteral("An expected JSON value is missing or incomplete.");
  if (offset < 0 || offset >= length) throw InvalidArgumentException(missing);
  const char* data = text.constData();
  const char first = data[offset];
  if (first == '"') return JSONStringEnd(text, offset);
  if (first == '{' || first == '[') {
    bool inString = false;
    const qint64 end = ContainerEnd(data, offset, length, inString);
    if (end >= 0) return end;
    if (inString) throw InvalidArgumentException(QStringLiteral("A JSON string is incomplete."));
    throw InvalidArgumentException(missing);
  }
  qint64 p = offset;
  while (p < length) {
    const char c = data[p];
    if (c == ',' || c == ']' || c == '}' || JSONTree::IsSpace(c)) break;
    ++p;
  }
  // A delimiter where a value should start, as after the colon in {"a":}, gives an empty scalar
  // and counts as a missing value.
  if (p == offset) throw InvalidArgumentException(missing);
  return p;
}

// Gives the same scan as ReadJSONContainer without reading the bytes of the entries. The tree must
// belong to this very text, since its offsets are used in it directly.
JSONContainerScan JSONSourceEditTask::ReadJSONContainerFromTree(const JSONTree& tree, const QByteArray& text,
                                                                      qint64 offset, const QVariant& wanted,
                                                                      const QVariant& checkName) {
  const qint64 found = JSONTreeSplice::ValueAt(tree, offset);
  // If the tree has no container at this offset, the text scan decides, and it throws when there
  // is no bracket there.
  if (found < 0 || !tree.IsContainer(quint32(found))) return ReadJSONContainer(text, offset, wanted, checkName);
  const quint32 node = quint32(found);
  const bool object = At(text, offset) == '{';
  const ScanWants wants(object, wanted, checkName);

  // The spans of one entry as the scan would find them; previous is the entry before it, if any.
  auto spans = [&](quint32 value, std::optional<quint32> previous) {
    JSONEntrySpan entry;
    entry.valueStart = tree.ValueStart(value);
    entry.valueEnd = tree.ValueEnd(value);
    if (object) {
      qsizetype keyStart = 0;
      qsizetype keyLength = 0;
      tree.KeyRange(value, keyStart, keyLength);
      // KeyRange gives the key's body without quotes, so one byte is added on either side: a body
      // at 5 of length 2 makes entryStart 4 and keyEnd 8.
      entry.entryStart = keyStart - 1;
      entry.keyEnd = keyStart + keyLength + 1;
    } else {
      entry.entryStart = entry.keyEnd = entry.valueStart;
    }
    const qint64 after = SourceSplice::SkipSpace(text, entry.valueEnd);
    entry.commaAfter = At(text, after) == ',' ? after : -1;
    if (previous) {
      // The comma in front is sought from the end of the previous value. The first entry has no
      // previous one and keeps -1.
      const qint64 before = SourceSplice::SkipSpace(text, tree.ValueEnd(*previous));
      entry.commaBefore = At(text, before) == ',' ? before : -1;
    }
    return entry;
  };

  JSONContainerScan scan;
  scan.first = SourceSplice::SkipSpace(text, offset + 1);
  const quint32 count = tree.ChildCount(node);
  std::optional<quint32> previous;
  quint32 child = tree.FirstChild(node);
  // The steps run from left to right, so previous takes the current child before child moves on.
  // After the loop it holds the last entry, which lastEnd needs below.
  for (quint32 k = 0; k < count; ++k, previous = child, child = tree.NextSibling(child)) {
    // As the scan of the text does, between entries; a cancelled scan is an incomplete one.
    if (k % 4096 == 0 && IsCancelled())
      throw InvalidArgumentException(QStringLiteral("Could not read the complete JSON container."));
    bool isWanted = false;
    if (!object) {
      isWanted = wants.WantsIndex(k);
    } else if (wants.wantPosition) {
      isWanted = wants.WantsPosition(k);
      if (wants.check && tree.KeyEquals(child, wants.checkKey)) scan.duplicateKey = true;
    } else if (wants.wantKey || wants.check) {
      isWanted = wants.wantKey && tree.KeyEquals(child, wants.wantedKey);
      if (wants.check && tree.KeyEquals(child, wants.checkKey)) scan.duplicateKey = true;
    }
    if (!isWanted) continue;
    // An index or a position matches one entry at most, so a second match can only come from a
    // repeated name.
    if (scan.match)
      throw InvalidArgumentException(QStringLiteral(
          "This object contains duplicate properties with the same name. Give the properties unique names in a "
          "text editor before changing them here."));
    // Spans are worked out for the match alone; the other entries cost a comparison at most.
    scan.match = spans(child, previous);
  }
  scan.count = count;
  if (count > 0 && node == 0) {
    // The root's last entry ends before the blanks and the bracket the text ends with: found from
    // there, not by walking down the entry, which may hold most of the document.
    qint64 p = text.size();
    while (p > 0 && JSONTree::IsSpace(text.at(p - 1))) --p;
    // Steps over the closing bracket. In "[1, 2 ]" with a line break after it, p goes from 8 to 7
    // past the break, to 6 past the bracket and to 5 past the blank, which is the end of the 2.
    --p;
    while (p > 0 && JSONTree::IsSpace(text.at(p - 1))) --p;
    scan.lastEnd = p;
  } else if (count > 0) {
    scan.lastEnd = tree.ValueEnd(*previous);
  }
  return scan;
}

// Walks the direct entries of one container; JSONValueEnd jumps over nested values whole. For
// {"a":1, "b":2} with "b" wanted, the match has entryStart 8, keyEnd 11, valueStart 12, valueEnd
// 13, commaBefore 6 and commaAfter -1, and count is 2.
JSONContainerScan JSONSourceEditTask::ReadJSONContainer(const QByteArray& text, qint64 offset,
                                                              const QVariant& wanted, const QVariant& checkName) {
  const char open = At(text, offset);
  if (open != '{' && open != '[') throw InvalidArgumentException(QStringLiteral("Select an object or an array."));
  const bool object = open == '{';
  const char close = object ? '}' : ']';
  const qint64 length = text.size();

  const ScanWants wants(object, wanted, checkName);
  const bool wantKey = wants.wantKey;
  const bool check = wants.check;

  JSONContainerScan scan;
  scan.first = SourceSplice::SkipSpace(text, offset + 1);
  qint64 position = scan.first;
  qint64 commaBefore = -1;
  // At the top of each round, position is on the first byte of an entry, on the closing bracket or
  // at the end of the text.
  while (position < length && text.at(position) != close && !IsCancelled()) {
    JSONEntrySpan entry;
    entry.entryStart = position;
    bool isWanted = false;
    if (!object) {
      entry.keyEnd = entry.valueStart = position;
      isWanted = wants.WantsIndex(scan.count);
    } else {
      entry.keyEnd = JSONStringEnd(text, position);
      isWanted = wants.WantsPosition(scan.count);
      if (wantKey || check) {
        // Keys are decoded before they are compared, so a name written with escapes matches its
        // plain spelling.
        const QByteArray key = DecodedKey(text, entry.entryStart, entry.keyEnd);
        isWanted = isWanted || (wantKey && key == wants.wantedKey);
        if (check && key == wants.checkKey) scan.duplicateKey = true;
      }
      const qint64 colon = SourceSplice::SkipSpace(text, entry.keyEnd);
      if (At(text, colon) != ':')
        throw InvalidArgumentException(QStringLiteral("Could not locate the selected JSON property."));
      entry.valueStart = SourceSplice::SkipSpace(text, colon + 1);
    }
    entry.valueEnd = JSONValueEnd(text, entry.valueStart);
    scan.lastEnd = entry.valueEnd;
    const qint64 after = SourceSplice::SkipSpace(text, entry.valueEnd);
    entry.commaAfter = At(text, after) == ',' ? after : -1;
    entry.commaBefore = commaBefore;
    if (isWanted) {
      if (scan.match)
        throw InvalidArgumentException(QStringLiteral(
            "This object contains duplicate properties with the same name. Give the properties unique names in a "
            "text editor before changing them here."));
      scan.match = entry;
    }
    ++scan.count;
    // The comma behind this entry is the one in front of the next.
    commaBefore = entry.commaAfter;
    if (entry.commaAfter < 0) {
      if (At(text, after) != close)
        throw InvalidArgumentException(QStringLiteral("Could not locate the end of the JSON container."));
      // Without a comma the bracket must follow; position is set on it so that the loop ends.
      position = after;
    } else {
      position = SourceSplice::SkipSpace(text, entry.commaAfter + 1);
    }
  }
  // The loop also ends on cancellation or at the end of the text. Both leave position off the
  // bracket, so a partial scan is not returned as a complete one.
  if (At(text, position) != close || position >= length)
    throw InvalidArgumentException(QStringLiteral("Could not read the complete JSON container."));
  return scan;
}

bool JSONSourceEditTask::ValidJSONNumber(const QString& text, bool partial) {
  return NumericText::ValidJSONNumber(text, partial);
}

// Turns a chosen type and the typed text into JSON source. Dictionary, Array and Null ignore the
// text, so new containers start empty. String keeps the text untrimmed, while Boolean and Number
// drop blanks around it.
QString JSONSourceEditTask::JSONInput(const QString& type, const QString& value) {
  auto is = [&](const char* name) { return GlobalMethods::Same(type, name); };
  if (is("Dictionary")) return QStringLiteral("{}");
  if (is("Array")) return QStringLiteral("[]");
  if (is("Null")) return QStringLiteral("null");
  if (is("String")) return DocumentText::FromUtf8(StringLiteral(value));
  if (is("Boolean")) {
    const QString b = value.trimmed().toLower();
    if (b == QLatin1String("true") || b == QLatin1String("false")) return b;
    throw InvalidArgumentException(QStringLiteral("Enter true or false for a Boolean value."));
  }
  if (is("Number")) {
    const QString n = value.trimmed();
    // The number stays text and is not converted, so its digits are kept as typed.
    if (ValidJSONNumber(n, false)) return n;
    throw InvalidArgumentException(QStringLiteral("Enter a JSON number, such as 12 or -0.5."));
  }
  throw InvalidArgumentException(QStringLiteral("Choose a JSON value type."));
}

// Returns the new text and leaves in mJSONSplice the note of how it differs from the old one.
// revealParts receives the path of the row to show afterwards.
QByteArray JSONSourceEditTask::EditJSONTree(const QByteArray& text, const ContentWork::TreeEdit& request,
                                                  QVariantList& revealParts) {
  const QVariantList parts = request.parts ? *request.parts : JSONRowPath::Parts(request.path, [this] { return IsCancelled(); });
  const QString& name = request.name;

  // Clears what an earlier edit left, so that EditedJSONRoot cannot take an old note or build for
  // this one.
  mJSONSplice.reset();
  mSplicedTreeText = false;
  mJSONSpliceBuild = {};
  // PrepareJSONTreeEdit keeps the draft's tree only when it is of this text.
  const bool knownValid = mDraftTree != nullptr;
  qint64 valueStart = SourceSplice::SkipSpace(text, 0);
  qint64 valueEnd = 0;
  qint64 containerStart = -1;
  std::optional<JSONEntrySpan> entry;
  std::optional<JSONContainerScan> scan;
  // Each round goes one level down. With parts "a" and 1 on {"a":[5,6]}, the first gives the value
  // at [5, 10), the second container 5 and the value at [8, 9). Without parts, entry stays empty
  // and valueStart is on the root.
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const bool last = i == parts.size() - 1;
    // A new name can clash only in the container that holds the renamed member, so the check is
    // asked for at the last part alone.
    const QVariant checkName = last && request.rename ? QVariant(name) : QVariant();
    containerStart = valueStart;
    scan = knownValid ? ReadJSONContainerFromTree(*mDraftTree, text, valueStart, parts.at(i), checkName)
                      : ReadJSONContainer(text, valueStart, parts.at(i), checkName);
    entry = scan->match;
    if (!entry) throw InvalidArgumentException(QStringLiteral("The selected JSON node could not be found."));
    valueStart = entry->valueStart;
    valueEnd = entry->valueEnd;
  }
  const QVariantList parentParts = parts.mid(0, std::max<qsizetype>(parts.size() - 1, 0));
  // A new name as the row path of the edited text reads it back.
  const auto namePart = [&] { return QVariant(DocumentText::FromUtf8(name.toUtf8())); };
  revealParts = parts;

  auto is = [&](ContentWork::TreeEditAction action) { return request.action == action; };
  // Records the one splice for the tree of the new text (see JSONTreeSplice), then makes it.
  auto splice = [&](JSONSpliceNote note, qint64 start, qint64 end, const QByteArray& replacement) {
    note.start = start;
    note.end = end;
    note.replacement = replacement;
    mJSONSplice = std::move(note);
    // The same buffer and size prove that the tree was built over these very bytes; equal length
    // alone would not.
    mSplicedTreeText = knownValid && mDraftTree->Text().constData() == text.constData() &&
                       mDraftTree->Text().size() == text.size();
    // The new tree's nodes need only the draft's tree and the note: they are laid out while the
    // new text is made.
    if (knownValid) {
      try {
        // The thread gets its own reference to the tree and its own copy of the note, so it reads
        // no member of the task while this thread goes on.
        mJSONSpliceBuild = std::async(std::launch::async, [tree = mDraftTree, note = *mJSONSplice] {
          return JSONTreeSplice::Build(*tree, note);
        });
      } catch (const std::system_error&) {
        // no thread to be had: the tree is made after the text
      }
    }
    return SourceSplice::Replace(text, start, end, replacement);
  };
  auto requiredType = [&]() -> QString {
    if (!request.nodeType) throw RuntimeException(QStringLiteral("The tree edit has no value type."));
    return *request.nodeType;
  };

  if (is(ContentWork::TreeEditAction::Add)) {
    const bool object = At(text, valueStart) == '{';
    const QVariant checkName = object ? QVariant(name) : QVariant();
    // No part is wanted here; the scan supplies the count, the end of the last entry and the
    // duplicate check. It throws when the selected value is neither an object nor an array.
    const JSONContainerScan target = knownValid
                                         ? ReadJSONContainerFromTree(*mDraftTree, text, valueStart, QVariant(), checkName)
                                         : ReadJSONContainer(text, valueStart, QVariant(), checkName);
    if (target.duplicateKey) throw InvalidArgumentException(QStringLiteral("A property with that name already exists."));
    const QByteArray value = JSONInput(requiredType(), request.value.value_or(QString())).toUtf8();
    const QByteArray literal = object ? StringLiteral(name) : QByteArray();
    const QByteArray newEntry = object ? literal + ": " + value : value;
    // The entry is added at the end, so an array item's index is the count before the insert.
    revealParts.append(object ? namePart() : QVariant::fromValue<qint64>(target.count));
    JSONSpliceNote note;
    note.kind = JSONSpliceNote::Kind::Insert;
    // For an insert the container is the selected value itself; Remove and Edit note the container
    // around it.
    note.container = valueStart;
    note.count = target.count;
    note.lastEnd = target.lastEnd;
    note.wrapOpen = object ? QByteArray("{") : QByteArray("[");
    note.wrapClose = object ? QByteArray("}") : QByteArray("]");
    // In an empty container the entry goes right behind the opening bracket and needs no comma.
    if (target.count == 0) return splice(note, valueStart + 1, valueStart + 1, newEntry);
    const QByteArray lead = text.mid(valueStart + 1, target.first - valueStart - 1);
    // If the first entry stands on a line of its own, the new one reuses that line break and
    // indentation. Otherwise one space follows the comma: [1] becomes [1, 2].
    const QByteArray separator = lead.contains('\n') || lead.contains('\r') ? lead : QByteArray(" ");
    // After an entry of its own, as the comma in front of the new one needs.
    note.wrapOpen += object ? QByteArray("\"\":0") : QByteArray("0");
    // The wrapped text reads like [0, 2]: node 0 is the wrapper, node 1 the filler entry and node
    // 2 the new value.
    note.firstNode = 2;
    return splice(note, target.lastEnd, target.lastEnd, "," + separator + newEntry);
  }

  if (is(ContentWork::TreeEditAction::Remove)) {
    if (!entry) throw InvalidArgumentException(QStringLiteral("The JSON root cannot be removed."));
    revealParts = parentParts;
    JSONSpliceNote note;
    note.kind = JSONSpliceNote::Kind::Remove;
    note.container = containerStart;
    note.valueStart = entry->valueStart;
    note.valueEnd = entry->valueEnd;
    // Taking the comma in front leaves the one behind to separate the neighbours: removing 2 from
    // [1, 2, 3] cuts [2, 5) and leaves [1, 3].
    if (entry->commaBefore >= 0) return splice(note, entry->commaBefore, entry->valueEnd, QByteArray());
    if (entry->commaAfter < 0) return splice(note, entry->entryStart, entry->valueEnd, QByteArray());
    // The first of several entries goes with the comma behind it and the blanks after that:
    // removing 1 from [1, 2] cuts [1, 4) and leaves [2].
    return splice(note, entry->entryStart, SourceSplice::SkipSpace(text, entry->commaAfter + 1), QByteArray());
  }

  if (is(ContentWork::TreeEditAction::Edit)) {
    // The loop above sets valueEnd only for a value reached through a part, so the end of the root
    // has to be found here.
    if (!entry) valueEnd = JSONValueEnd(text, valueStart);
    // A rename alone writes these bytes back, so the value keeps its spelling and layout.
    QByteArray value = text.mid(valueStart, valueEnd - valueStart);
    if (request.replaceValue) {
      if (!request.value) throw RuntimeException(QStringLiteral("The tree edit has no value."));
      value = JSONInput(requiredType(), *request.value).toUtf8();
    }
    JSONSpliceNote note;
    note.kind = JSONSpliceNote::Kind::Replace;
    note.container = entry ? containerStart : -1;
    note.valueStart = valueStart;
    note.valueEnd = valueEnd;
    note.wrapOpen = "[";
    note.wrapClose = "]";
    if (!request.rename) return splice(note, valueStart, valueEnd, value);
    // An array item has no name to change.
    if (!entry || !scan || entry->keyEnd == entry->entryStart)
      throw InvalidArgumentException(QStringLiteral("Select a named JSON property."));
    if (scan->duplicateKey) throw InvalidArgumentException(QStringLiteral("A property with that name already exists."));
    // The colon and the blanks around it are carried over: "a" : 1 renamed to b becomes "b" : 1.
    const QByteArray between = text.mid(entry->keyEnd, valueStart - entry->keyEnd);
    const QByteArray literal = StringLiteral(name);
    revealParts = parentParts;
    revealParts.append(namePart());
    // The replacement now starts with a name, so it can only be read inside an object, not inside
    // the array set above.
    note.wrapOpen = "{";
    note.wrapClose = "}";
    return splice(note, entry->entryStart, valueEnd, literal + between + value);
  }

  throw InvalidArgumentException(QStringLiteral("This JSON tree action is unavailable."));
}

void JSONSourceEditTask::PrepareDisplay(const ContentWork::Display& request, ContentWork::DisplayResult& result) {
  if (request.mode == 2) {
    result.text = DecodeSourceView(request.bytes, request.encoding);
    return;
  }
  const JSONValue root = JSONRoot(request.bytes);
  result.text = FormattedJSONView(root, root.tree->Generate(root.index, kFormattedViewHead));
}

// Without formatJSON the bytes are left as they are. With formatJSONTokens the output is written
// from the source tokens, otherwise it is generated from the tree.
void JSONSourceEditTask::FormatExport(const ContentWork::Export& request, QByteArray& bytes) {
  if (!request.formatJSON) return;
  const JSONValue root = JSONRoot(bytes);
  if (request.formatJSONTokens) {
    const JSONTree::Node& node = root.tree->At(root.index);
    bytes = FormatJSONSource(root.tree->Text(), node.valueStart, node.valueEnd);
  } else {
    bytes = root.tree->Generate(root.index, -1, [this] { return IsCancelled(); });
  }
}

// Lays out one value from its tokens in a single pass, replacing the blanks between them. The
// limit is tested between tokens, so the output may exceed it by a token but never stops inside
// one. A result longer than limit may be cut; one within it is whole. A negative limit means none.
QByteArray JSONSourceEditTask::FormatJSONSource(const QByteArray& text, qint64 start, qint64 end, qsizetype limit) {
  QByteArray out;
  if (start < 0 || end > text.size() || start >= end) return out;
  out.reserve(limit >= 0 ? std::min<qint64>(limit + 1024, end - start) : (end - start) + (end - start) / 4);
  const char* data = text.constData();
  qint64 depth = 0;
  auto newline = [&]() {
    out.append('\n');
    out.append(static_cast<qsizetype>(depth * 2), ' ');
  };
  qint64 p = start;
  while (p < end && (limit < 0 || out.size() <= limit)) {
    const char c = data[p];
    if (JSONTree::IsSpace(c)) {
      ++p;
    } else if (c == '{' || c == '[') {
      const qint64 next = SourceSplice::SkipSpace(text, p + 1);
      // An empty container stays on one line, with blanks inside it dropped: [ ] becomes [].
      if (next < end && data[next] == (c == '{' ? '}' : ']')) {
        out.append(c).append(data[next]);
        p = next + 1;
        continue;
      }
      out.append(c);
      ++depth;
      newline();
      p = next;
    } else if (c == '}' || c == ']') {
      // The level drops before the line break, so the closer lines up with the line that opened
      // the container.
      --depth;
      newline();
      out.append(c);
      ++p;
    } else if (c == ',') {
      out.append(',');
      newline();
      ++p;
    } else if (c == ':') {
      out.append(": ");
      ++p;
    } else if (c == '"') {
      const qint64 stop = std::min(JSONStringEnd(text, p), end);
      out.append(data + p, static_cast<qsizetype>(stop - p));
      p = stop;
    } else {
      // The first byte is none of the delimiters tested here, so at least one byte is copied and
      // the outer loop moves on.
      qint64 stop = p;
      while (stop < end && data[stop] != ',' && data[stop] != ']' && data[stop] != '}' && data[stop] != ':' &&
             !JSONTree::IsSpace(data[stop]))
        ++stop;
      out.append(data + p, static_cast<qsizetype>(stop - p));
      p = stop;
    }
  }
  return out;
}

// Prefers a tree derived from the draft's tree and the splice note. If there is no such tree or
// note, or the derivation gives none, JSONRoot works from the new source and moved stays empty.
JSONValue JSONSourceEditTask::EditedJSONRoot(const QByteArray& newText, const QByteArray& newSource,
                                             std::optional<ContentWork::MovedNodes>& moved) {
  if (mDraftTree && mJSONSplice) {
    // Moves the build out of the member, so it is consumed once. It is not valid when no thread
    // could be started, and then Apply makes the tree here.
    std::future<std::shared_ptr<JSONTree>> building = std::move(mJSONSpliceBuild);
    if (auto tree = building.valid()
                        ? JSONTreeSplice::Attach(std::move(building), *mDraftTree, newText, *mJSONSplice, mSplicedTreeText)
                        : JSONTreeSplice::Apply(*mDraftTree, newText, *mJSONSplice, mSplicedTreeText)) {
      // Kept under the bytes with their mark, which is the key PrepareJSONTreeEdit looks up for
      // the next edit.
      SourceSnapshotCache::StoreJSON(newSource, tree);
      // The values the splice took, as its tree was made: an insert takes none.
      const JSONTree& before = *mDraftTree;
      const JSONSpliceNote& note = *mJSONSplice;
      const bool insert = note.kind == JSONSpliceNote::Kind::Insert;
      const qint64 at = JSONTreeSplice::ValueAt(before, insert ? note.container : note.valueStart);
      if (at >= 0) {
        ContentWork::MovedNodes nodes;
        nodes.from = mDraftTree;
        // For an insert the range is empty and lies just past the container's nodes; otherwise it
        // runs from the old value to its next sibling.
        nodes.first = insert ? before.NextSibling(quint32(at)) : quint32(at);
        nodes.last = insert ? nodes.first : before.NextSibling(quint32(at));
        // The change in node count: removing an array of two numbers takes away three nodes, so
        // delta is -3.
        nodes.delta = qint64(tree->NodeCount()) - qint64(before.NodeCount());
        nodes.replaced = note.kind == JSONSpliceNote::Kind::Replace;
        moved = std::move(nodes);
      }
      return JSONValue{tree, 0};
    }
  }
  return JSONRoot(newSource);
}

void JSONSourceEditTask::PrepareTreeEdit(const ContentWork::TreeEdit& request, ContentWork::TreeEditResult& result) {
  // The named local lives until PrepareJSONTreeEdit has returned; an unnamed one would be gone
  // before it starts.
  const SourceFileSnapshots::Beside snapshot = SourceFileSnapshots::KeepBeside(request.source, *this);
  PrepareJSONTreeEdit(request, result);
}

void JSONSourceEditTask::PrepareJSONTreeEdit(const ContentWork::TreeEdit& request,
                                                   ContentWork::TreeEditResult& result) {
  // Only a UTF-8 mark: the JSON source is UTF-8 alone.
  static const QByteArray kMark = ByteOrderMark::Of(ByteOrderMark::Form::UTF8);
  const QByteArray& source = request.treeBytes;
  const bool marked = source.startsWith(kMark);
  const QByteArray mark = marked ? kMark : QByteArray();
  // From here on offsets count from the first byte after the mark. The mark is put back only for
  // the stored source and the reported span.
  const QByteArray text = marked ? source.mid(kMark.size()) : source;

  // The draft's tree is known when the draft was loaded or made by the last edit: then the
  // draft is known to be well-formed, and only the edited text needs parsing. Both keep it
  // under the bytes the window holds, mark and all.
  mDraftTree = SourceSnapshotCache::FindJSON(source);
  // The tree's offsets are applied to text directly, so a tree over another length is dropped, as
  // is one that is not strict. The edit then scans the text instead.
  if (mDraftTree && (mDraftTree->Text().size() != text.size() || !JSONTreeSplice::Strict(*mDraftTree)))
    mDraftTree.reset();
  // Its destructor also runs on the early returns and when an exception leaves the method, so no
  // build or draft tree outlives this edit.
  struct Forget {
    JSONSourceEditTask* task;
    ~Forget() {
      task->mJSONSpliceBuild = {};  // waits for a build still under way
      task->mDraftTree.reset();
    }
  } forget{this};
  QVariantList revealParts;
  const QByteArray newText = EditJSONTree(text, request, revealParts);
  // A cancelled edit, or one that changes no byte, leaves result untouched.
  if (IsCancelled() || newText == text) return;
  // The window's next requests carry the source with its mark: the new tree is kept under it.
  const QByteArray newSource = marked ? mark + newText : newText;
  std::optional<ContentWork::MovedNodes> moved;
  const JSONValue root = EditedJSONRoot(newText, newSource, moved);
  if (IsCancelled()) return;

  QStringList reveal{QStringLiteral("$")};
  QString current = QStringLiteral("$");
  // Collects each row from the root down to the edited one, so n parts give n + 1 paths.
  for (const QVariant& part : revealParts) {
    current += JSONRowPath::Step(part);
    reveal.append(current);
  }
  result.root = root;
  result.bytes = newSource;
  if (moved) result.moved = std::move(*moved);
  // The splice is in offsets without the mark and the window's bytes include it: with the
  // three-byte UTF-8 mark, a splice at 5 is reported at 8.
  if (mJSONSplice)
    result.changed = ContentWork::ChangedSpan{mark.size() + mJSONSplice->start, mark.size() + mJSONSplice->end,
                                              mJSONSplice->replacement.size()};
  result.reveal = reveal;
  result.revealParts = revealParts;

  // Previews are written from the source tokens, never regenerated from parsed values, so
  // long numbers, escapes and duplicate members show exactly as they are stored.
  // The selected value's preview lands in the pane on the main thread: it is cut as a display
  // of the value is, and no more of a big container is formatted than the cut keeps (start
  // with one byte a character, allow more only when multi-byte text leaves it short).
  auto formatted = [](const JSONValue& value) {
    const JSONTree::Node& node = value.tree->At(value.index);
    for (qsizetype limit = kPreviewLimit + 16;; limit *= 4) {
      const QByteArray text = FormatJSONSource(value.tree->Text(), node.valueStart, node.valueEnd, limit);
      QString preview = QString::fromUtf8(text);
      // Done when the text was not cut or has enough characters. With three-byte characters the
      // first try yields about a third of the characters needed, and the next, with four times the
      // limit, is enough.
      if (text.size() <= limit || preview.size() > kPreviewLimit) return preview;
    }
  };
  switch (request.mode) {
    case 0: {
      // Resolved in the new tree by revealParts, so after a removal the preview shows the parent.
      const JSONValue value = JSONRowPath::Resolve(root, revealParts, [this] { return IsCancelled(); });
      result.preview = CutPreview(value.IsValid() && value.tree->IsContainer(value.index) ? formatted(value)
                                                                                          : JSONText(value, false),
                                  QStringLiteral("Copy Value"));
      break;
    }
    case 1: {
      // The pane's view of the formatted document; its export writes all of it the same way.
      const JSONTree::Node& node = root.tree->At(root.index);
      result.preview = FormattedJSONView(
          root, FormatJSONSource(root.tree->Text(), node.valueStart, node.valueEnd, kFormattedViewHead));
      break;
    }
    case 2:
      result.preview = DocumentView(newText, QStringLiteral("source"));
      break;
    default:
      break;
  }
}
