#include "json/model/JSONTree.h"

#include "core/ThreadShares.h"
#include "json/model/JSONTreeBuild.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>

namespace {

void AppendUtf8(QByteArray& out, quint32 cp) {
  if (cp < 0x80) {
    out.append(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.append(static_cast<char>(0xC0 | (cp >> 6)));
    out.append(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.append(static_cast<char>(0xE0 | (cp >> 12)));
    out.append(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.append(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.append(static_cast<char>(0xF0 | (cp >> 18)));
    out.append(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.append(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.append(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// When the text begins with a whole object or array and more than white space follows it: where
// that value ends and where the rest starts. The structural pass refuses such text as a whole,
// as if a bracket were missing, and names no place.
bool ContainerThenText(const QByteArray& text, qsizetype& valueEnd, qsizetype& restStart) {
  const char* data = text.constData();
  const qsizetype size = text.size();
  qsizetype i = 0;
  while (i < size && JSONTree::IsSpace(data[i])) ++i;
  if (i >= size || (data[i] != '{' && data[i] != '[')) return false;
  qsizetype depth = 0;
  bool inString = false;
  for (; i < size; ++i) {
    const char c = data[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (--depth == 0) break;
    }
  }
  if (i >= size) return false;
  valueEnd = i + 1;
  restStart = valueEnd;
  while (restStart < size && JSONTree::IsSpace(data[restStart])) ++restStart;
  return restStart < size;
}

}  // namespace

std::shared_ptr<const JSONTree> JSONTree::Parse(const QByteArray& text, ParseError& error,
                                                const std::atomic<bool>* cancelled, bool checkedUtf8) {
  // A large text is built in parts on the cores this process may run on (not every core the
  // machine has: more threads than those only wait on each other), each part of a few megabytes
  // at least, and a few parts a thread, so that a thread slowed by another on its core holds up
  // no more than a small part.
  constexpr qint64 kPartFrom = qint64(8) << 20;
  constexpr qint64 kPartsEach = 3;
  int parts = 1;
  int threads = 1;
  if (text.size() >= 2 * kPartFrom) {
    threads = static_cast<int>(std::clamp<qint64>(QThread::idealThreadCount(), 1, 8));
    parts = static_cast<int>(std::min<qint64>(threads * kPartsEach, text.size() / kPartFrom));
  }
  return ParseWith(text, error, true, cancelled, checkedUtf8, parts, threads);
}

std::shared_ptr<const JSONTree> JSONTree::ParseInParts(const QByteArray& text, ParseError& error, int parts) {
  return ParseWith(text, error, true, nullptr, false, parts, std::min(parts, 4));
}

std::shared_ptr<const JSONTree> JSONTree::ParseReference(const QByteArray& text, ParseError& error) {
  return ParseWith(text, error, false, nullptr, false, 1, 1);
}

std::shared_ptr<const JSONTree> JSONTree::ParseWith(const QByteArray& text, ParseError& error, bool direct,
                                                    const std::atomic<bool>* cancelled, bool checkedUtf8, int parts,
                                                    int threads) {
  static const JSONTreeBuild::BuildFunction build = JSONTreeBuild::Best();
  if (text.size() > kMaxText) {
    error.message = QStringLiteral("The JSON source is larger than 4 GB.");
    error.offset = -1;
    return nullptr;
  }
  auto tree = std::make_shared<JSONTree>();
  tree->mText = text;
  tree->mData = tree->mText.constData();
  if (direct) {
    const auto built = JSONTreeBuild::BuildDirect(text.constData(), static_cast<size_t>(text.size()), tree->mStore,
                                                  cancelled, checkedUtf8, parts, threads);
    if (built == JSONTreeBuild::Direct::Built) {
      tree->mStore.Finish();
      return tree;
    }
    if (built == JSONTreeBuild::Direct::Cancelled) {
      error = ParseError{QString(), -1, true};
      return nullptr;
    }
  }
  tree->mStore = Storage();
  NodeArray nodes;
  JSONTreeBuild::Outcome outcome;
  if (!build(text.constData(), static_cast<size_t>(text.size()), static_cast<size_t>(text.capacity()), nodes,
             outcome, cancelled)) {
    if (outcome.cancelled) {
      error = ParseError{QString(), -1, true};
      return nullptr;
    }
    error.message = QString::fromStdString(outcome.message);
    error.offset = outcome.offset;
    // A refusal placed before the end of a value that stands on its own is about what follows it.
    qsizetype valueEnd = 0, restStart = 0;
    if (ContainerThenText(text, valueEnd, restStart) && outcome.offset < restStart) {
      ParseError inner;
      if (ParseWith(text.left(valueEnd), inner, direct, cancelled, checkedUtf8, 1, 1)) {
        error.message = QStringLiteral("The JSON value is followed by more text.");
        error.offset = restStart;
      }
    }
    return nullptr;
  }
  Storage& store = tree->mStore;
  for (quint32 i = 0; i < nodes.size(); ++i) {
    const Node& n = nodes[i];
    const Kind kind = static_cast<Kind>(n.bits >> kKindShift);
    const bool container = kind == Kind::Array || kind == Kind::Object;
    const quint32 position = store.Add(n.valueStart, container);
    if (container) {
      store.Close(position, i, n.subtreeEnd, n.bits & kChildMask);
      store.KeepEnd(n.valueEnd);
    }
  }
  store.Finish();
  return tree;
}

void JSONTree::Storage::Finish() {
  if (!mBlocks.empty()) mBlocks.back().containerMask = mBlockMask;
  std::sort(mEscaped.begin(), mEscaped.end(),
            [](const Escaped& a, const Escaped& b) { return a.position < b.position; });
  mEscaped.shrink_to_fit();
  mBlocks.Trim();
  mLow.Trim();
  mWide.Trim();
  mContainers.Trim();
  mEnds.Trim();
}

size_t JSONTree::Storage::CopyFrom(const Storage& old, quint32 from, quint32 to, qint64 startShift,
                                   const std::vector<Changed>& changed) {
  if (from >= to) return 0;
  CopyRun run{old,
              startShift,
              qint64(Count()) - qint64(from),
              std::lower_bound(changed.begin(), changed.end(), from,
                               [](const Changed& c, quint32 node) { return c.node < node; }),
              changed.end(),
              old.Position(from),
              0};
  // Value by value up to where a new block begins, then whole blocks, then the rest.
  const quint32 head = std::min<quint32>(to - from, (64 - (Count() & 63)) & 63);
  CopyEach(run, from, from + head);
  const quint32 blocks = (to - from - head) / 64;
  if (blocks > 0) CopyBlocks(run, from + head, blocks);
  CopyEach(run, from + head + blocks * 64, to);
  return run.used;
}

void JSONTree::Storage::CopyEach(CopyRun& run, quint32 from, quint32 to) {
  const Storage& old = run.old;
  for (quint32 k = from; k < to; ++k) {
    const Block& b = old.mBlocks[k >> 6];
    const quint32 start =
        quint32(qint64(b.wide == kNarrow ? b.startBase + old.mLow[k] : old.mWide[b.wide + (k & 63)]) + run.startShift);
    const bool container = (b.containerMask >> (k & 63)) & 1;
    const quint32 position = Add(start, container);
    if (!container) continue;
    const quint32 packed = old.mContainers[run.oldPosition];
    const quint32 node = quint32(qint64(k) + run.nodeShift);
    if (run.next != run.last && run.next->node == k) {
      Close(position, node, run.next->record.subtreeEnd, run.next->record.childCount);
      ++run.next;
      ++run.used;
    } else if (packed != kEscaped) {
      mContainers[position] = packed;  // the size and count stay as they were
    } else {
      const Container record = old.FindEscaped(run.oldPosition);
      Close(position, node, quint32(qint64(record.subtreeEnd) + run.nodeShift), record.childCount);
    }
    ++run.oldPosition;
  }
}

// The new blocks from, from + 64, ... begin a block each. Where the old ones line up with them
// they are taken whole; else each is made from the two old blocks it spans. Either way the
// starts, masks and records are those Add and Close would lay down value by value.
void JSONTree::Storage::CopyBlocks(CopyRun& run, quint32 from, quint32 blocks) {
  const Storage& old = run.old;
  if (!mBlocks.empty()) mBlocks.back().containerMask = mBlockMask;
  const quint32 shift = quint32(run.startShift);  // starts wrap as the per-value sums do
  const quint32 r = from & 63;
  const quint32 firstPosition = ContainerCount();
  quint32 position = firstPosition;
  Block* out = mBlocks.Extend(blocks);
  quint16* low = mLow.Extend(size_t(blocks) * 64);
  for (quint32 j = 0; j < blocks; ++j, low += 64) {
    const quint32 k0 = from + j * 64;
    const Block& a = old.mBlocks[k0 >> 6];
    Block& b = out[j];
    if (r == 0) {
      b.containerMask = a.containerMask;
      b.startBase = a.startBase + shift;
      std::memcpy(low, old.mLow.data() + k0, 64 * sizeof(quint16));
      if (a.wide == kNarrow) {
        b.wide = kNarrow;
      } else {
        b.wide = static_cast<quint32>(mWide.size());
        quint32* wide = mWide.Extend(64);
        const quint32* source = old.mWide.data() + a.wide;
        for (int i = 0; i < 64; ++i) wide[i] = source[i] + shift;
      }
    } else {
      const Block& c = old.mBlocks[(k0 >> 6) + 1];
      b.containerMask = (a.containerMask >> r) | (c.containerMask << (64 - r));
      const quint32 first = old.Start(k0);
      if (a.wide == kNarrow && c.wide == kNarrow && c.startBase + old.mLow[k0 + 63] - first <= 0xFFFF) {
        // Both narrow and within 64 KiB: the offsets rebased on the new block's first value.
        b.startBase = first + shift;
        b.wide = kNarrow;
        const quint16* tail = old.mLow.data() + k0;
        const quint16 base = tail[0];
        for (quint32 i = 0; i < 64 - r; ++i) low[i] = static_cast<quint16>(tail[i] - base);
        const quint16* head = old.mLow.data() + (k0 - r + 64);
        const quint16 lift = static_cast<quint16>(c.startBase - first);
        for (quint32 i = 0; i < r; ++i) low[64 - r + i] = static_cast<quint16>(head[i] + lift);
      } else {
        quint32 starts[64];
        for (quint32 i = 0; i < 64; ++i) starts[i] = old.Start(k0 + i) + shift;
        b.startBase = starts[0];
        b.wide = kNarrow;
        for (quint32 i = 0; i < 64; ++i) {
          const quint32 offset = starts[i] - starts[0];
          if (b.wide == kNarrow && offset > 0xFFFF) {
            b.wide = static_cast<quint32>(mWide.size());
            quint32* wide = mWide.Extend(64);
            std::memcpy(wide, starts, sizeof(starts));
          }
          low[i] = b.wide == kNarrow ? static_cast<quint16>(offset) : 0;
        }
      }
    }
    b.containerBase = position;
    position += static_cast<quint32>(__builtin_popcountll(b.containerMask));
  }
  const Block& lastBlock = out[blocks - 1];
  mBlockMask = lastBlock.containerMask;
  mBlockStart = lastBlock.startBase;
  mBlockWide = lastBlock.wide != kNarrow;

  // The records of the run as they are; those kept aside follow the node shift, and the
  // changed ones take their containers' places.
  const quint32 oldFirst = run.oldPosition;
  const quint32 records = position - firstPosition;
  // A run of no containers copies nothing (and the tables may not have storage yet).
  if (records != 0)
    std::memcpy(mContainers.Extend(records), old.mContainers.data() + oldFirst, size_t(records) * sizeof(quint32));
  run.oldPosition += records;
  const quint32 to = from + blocks * 64;
  std::vector<quint32> changedAt;  // old positions of the changed records in the run
  auto firstChanged = run.next;
  for (; run.next != run.last && run.next->node < to; ++run.next)
    if (run.next->node >= from && old.IsContainer(run.next->node)) changedAt.push_back(old.Position(run.next->node));
  auto escaped = std::lower_bound(old.mEscaped.begin(), old.mEscaped.end(), oldFirst,
                                  [](const Escaped& e, quint32 p) { return e.position < p; });
  auto changedNext = changedAt.begin();
  for (; escaped != old.mEscaped.end() && escaped->position < run.oldPosition; ++escaped) {
    while (changedNext != changedAt.end() && *changedNext < escaped->position) ++changedNext;
    if (changedNext != changedAt.end() && *changedNext == escaped->position) continue;
    mEscaped.push_back(Escaped{escaped->position - oldFirst + firstPosition,
                               Container{quint32(qint64(escaped->record.subtreeEnd) + run.nodeShift),
                                         escaped->record.childCount}});
  }
  for (; firstChanged != run.next; ++firstChanged) {
    if (firstChanged->node < from || !old.IsContainer(firstChanged->node)) continue;
    Close(old.Position(firstChanged->node) - oldFirst + firstPosition, quint32(qint64(firstChanged->node) + run.nodeShift),
          firstChanged->record.subtreeEnd, firstChanged->record.childCount);
    ++run.used;
  }
}

void JSONTree::Storage::Reserve(quint32 values, quint32 containers) {
  mBlocks.reserve((size_t(values) + 63) / 64);
  mLow.reserve(values);
  mContainers.reserve(containers);
}

void JSONTree::Storage::JoinParts(quint32 start, const std::vector<Storage*>& parts, quint32 members, int threads) {
  // Where each part's values and containers begin: after the container itself, value 0.
  const size_t count = parts.size();
  std::vector<quint32> firstValue(count + 1, 1);
  std::vector<quint32> firstContainer(count + 1, 1);
  for (size_t k = 0; k < count; ++k) {
    firstValue[k + 1] = firstValue[k] + parts[k]->Count();
    firstContainer[k + 1] = firstContainer[k] + parts[k]->ContainerCount();
  }
  const quint32 total = firstValue[count];
  const quint32 blocks = (total + 63) / 64;
  // The value at i as (start, container), walking on from the last one asked for.
  struct Cursor {
    const std::vector<Storage*>& parts;
    const std::vector<quint32>& firstValue;
    const std::vector<quint32>& firstContainer;
    quint32 start;
    size_t part = 0;
    bool container = false;
    quint32 At(quint32 i) {
      if (i == 0) {
        container = true;
        return start;
      }
      while (i >= firstValue[part + 1]) ++part;
      while (i < firstValue[part]) --part;
      const quint32 local = i - firstValue[part];
      container = parts[part]->IsContainer(local);
      return parts[part]->Start(local);
    }
    // The starts of the n values from i on (all within one block of the join) and the mask of
    // the containers among them, a run of a part's block at a time.
    quint64 Gather(quint32 i, quint32 n, quint32* starts) {
      quint64 mask = 0;
      for (quint32 got = 0; got < n;) {
        if (i + got == 0) {
          starts[got] = start;
          mask |= 1;
          ++got;
          continue;
        }
        At(i + got);
        const Storage& p = *parts[part];
        quint32 local = i + got - firstValue[part];
        for (quint32 take = std::min(n - got, firstValue[part + 1] - (i + got)); take > 0;) {
          const Block& b = p.mBlocks[local >> 6];
          const quint32 r = local & 63;
          const quint32 m = std::min(take, 64 - r);
          if (b.wide == kNarrow) {
            const quint16* low = p.mLow.data() + local;
            for (quint32 t = 0; t < m; ++t) starts[got + t] = b.startBase + low[t];
          } else {
            std::memcpy(starts + got, p.mWide.data() + b.wide + r, m * sizeof(quint32));
          }
          const quint64 bits = m == 64 ? ~quint64(0) : (quint64(1) << m) - 1;
          mask |= ((b.containerMask >> r) & bits) << got;
          got += m;
          local += m;
          take -= m;
        }
      }
      return mask;
    }
    // Containers among the values before i.
    quint32 Before(quint32 i) {
      if (i == 0) return 0;
      At(i);
      return firstContainer[part] + parts[part]->Position(i - firstValue[part]);
    }
  };
  const auto jobs = static_cast<quint32>(std::clamp<qint64>(threads, 1, std::max<quint32>(1, blocks / 16)));
  // Job t takes the blocks [from, to) of its share.
  const auto runJobs = [&](const std::function<void(quint32 from, quint32 to)>& job) {
    ThreadShares::Run(static_cast<int>(jobs), [&](int share) {
      const auto t = static_cast<quint32>(share);
      job(blocks / jobs * t, t + 1 == jobs ? blocks : blocks / jobs * (t + 1));
    });
  };

  // Which blocks keep full starts: those whose values lie more than 64 KiB apart. Starts only
  // grow, so the first and last of a block tell.
  std::vector<quint32> wideAt(blocks, kNarrow);
  runJobs([&](quint32 from, quint32 to) {
    Cursor cursor{parts, firstValue, firstContainer, start};
    for (quint32 b = from; b < to; ++b) {
      const quint32 first = cursor.At(b * 64);
      if (cursor.At(std::min(total, b * 64 + 64) - 1) - first > 0xFFFF) wideAt[b] = 0;
    }
  });
  quint32 wideCount = 0;
  for (quint32 b = 0; b < blocks; ++b) {
    if (wideAt[b] == kNarrow) continue;
    wideAt[b] = wideCount;
    wideCount += std::min<quint32>(64, total - b * 64);
  }

  // How many jobs read each part's values: the last of them lets its tables go.
  std::vector<std::atomic<int>> readers(count);
  const auto reads = [&](size_t k, quint32 from, quint32 to) { return firstValue[k] < to && firstValue[k + 1] > from; };
  for (quint32 t = 0; t < jobs; ++t) {
    const quint32 from = blocks / jobs * t * 64;
    const quint32 to = std::min(total, (t + 1 == jobs ? blocks : blocks / jobs * (t + 1)) * 64);
    for (size_t k = 0; k < count; ++k)
      if (reads(k, from, to)) readers[k].fetch_add(1, std::memory_order_relaxed);
  }

  Block* outBlocks = mBlocks.Extend(blocks);
  quint16* outLow = mLow.Extend(total);
  quint32* outWide = mWide.Extend(wideCount);
  quint32* outContainers = mContainers.Extend(firstContainer[count]);
  // Each job copies the records of the parts that begin in its blocks, then fills the blocks; a
  // container's record holds its size and count, which do not move with it.
  runJobs([&](quint32 from, quint32 to) {
    Cursor cursor{parts, firstValue, firstContainer, start};
    quint32 position = cursor.Before(from * 64);
    // What this job alone reads of the parts goes back to the system once read, so the parts
    // shrink as the joined tables grow: the values from the job's first one on, and the blocks
    // that hold none of another job's.
    const quint32 jobFirst = from * 64;
    quint32 given = jobFirst;
    const auto giveBack = [&](quint32 upTo) {
      for (size_t k = 0; k < count; ++k) {
        // From where the last call ended: what lies before that in the part is this job's and
        // read, unless it is the job's first value and the part began before it.
        const quint32 lo = std::max({jobFirst, firstValue[k], given});
        const quint32 hi = std::min(upTo, firstValue[k + 1]);
        if (lo >= hi) continue;
        const bool readBefore = lo > jobFirst || firstValue[k] == jobFirst;
        Storage& part = *parts[k];
        const quint32 a = lo - firstValue[k];
        const quint32 z = hi - firstValue[k];
        part.mLow.GiveBack(a, z, readBefore);
        // A block is read once its last value is.
        part.mBlocks.GiveBack(a / 64 + (a % 64 != 0 && !readBefore), z == part.Count() ? (z + 63) / 64 : z / 64, readBefore);
      }
      given = upTo;
    };
    for (size_t k = 0; k < count; ++k) {
      if (firstValue[k] < jobFirst || firstValue[k] >= to * 64) continue;
      LargeArray<quint32>& records = parts[k]->mContainers;
      constexpr size_t kStep = size_t(1) << 18;
      for (size_t at = 0; at < records.size(); at += kStep) {
        const size_t length = std::min(kStep, records.size() - at);
        std::memcpy(outContainers + firstContainer[k] + at, records.data() + at, length * sizeof(quint32));
        records.GiveBack(at, at + length, true);
      }
      records.clear();
    }
    // A part read to its end is let go at once, not when the job ends: a part's tables are too
    // small to give back page by page, and held to the end the parts outlast most of the join.
    const quint32 jobEnd = std::min(total, to * 64);
    size_t released = 0;
    const auto release = [&](quint32 upTo) {
      for (; released < count && (firstValue[released + 1] <= upTo || upTo == jobEnd); ++released) {
        if (!reads(released, jobFirst, jobEnd)) continue;
        if (readers[released].fetch_sub(1, std::memory_order_acq_rel) != 1) continue;
        parts[released]->mLow.clear();
        parts[released]->mBlocks.clear();
        parts[released]->mWide.clear();
      }
    };
    quint32 starts[64];
    for (quint32 b = from; b < to; ++b) {
      if (b != from && (b - from) % 2048 == 0) {
        giveBack(b * 64);
        release(b * 64);
      }
      const quint32 first = b * 64;
      const quint32 n = std::min<quint32>(64, total - first);
      const quint64 mask = cursor.Gather(first, n, starts);
      Block& out = outBlocks[b];
      out.containerMask = mask;
      out.containerBase = position;
      out.startBase = starts[0];
      out.wide = wideAt[b];
      quint16* low = outLow + first;
      if (out.wide == kNarrow) {
        for (quint32 j = 0; j < n; ++j) low[j] = static_cast<quint16>(starts[j] - starts[0]);
      } else {
        std::memset(low, 0, n * sizeof(quint16));
        std::memcpy(outWide + out.wide, starts, n * sizeof(quint32));
      }
      position += static_cast<quint32>(__builtin_popcountll(mask));
    }
    giveBack(jobEnd);
    release(jobEnd);
  });
  for (size_t k = 0; k < count; ++k)
    for (const Escaped& e : parts[k]->mEscaped)
      mEscaped.push_back(Escaped{e.position + firstContainer[k], Container{e.record.subtreeEnd + firstValue[k], e.record.childCount}});
  const Block& last = outBlocks[blocks - 1];
  mBlockMask = last.containerMask;
  mBlockStart = last.startBase;
  mBlockWide = last.wide != kNarrow;
  Close(0, 0, total, members);
}

void JSONTree::Storage::NewBlock(quint32 start) {
  if (!mBlocks.empty()) mBlocks.back().containerMask = mBlockMask;
  mBlocks.push_back(Block{0, ContainerCount(), start, kNarrow});
  mBlockMask = 0;
  mBlockStart = start;
  mBlockWide = false;
}

// A block whose values lie more than 64 KiB apart keeps their full starts.
void JSONTree::Storage::AddWide(quint32 i, quint32 start) {
  Block& b = mBlocks.back();
  if (!mBlockWide) {
    mBlockWide = true;
    b.wide = static_cast<quint32>(mWide.size());
    for (quint32 k = i & ~quint32(63); k < i; ++k) mWide.push_back(b.startBase + mLow[k]);
  }
  mLow.push_back(0);
  mWide.push_back(start);
}

JSONTree::Container JSONTree::Storage::FindEscaped(quint32 position) const {
  const auto it = std::lower_bound(mEscaped.begin(), mEscaped.end(), position,
                                   [](const Escaped& e, quint32 p) { return e.position < p; });
  return it->record;
}

JSONTree::Node JSONTree::At(quint32 index) const {
  Node n;
  n.valueStart = ValueStart(index);
  n.valueEnd = ValueEnd(index);
  n.subtreeEnd = NextSibling(index);
  n.bits = ChildCount(index) | (static_cast<quint32>(KindOf(index)) << kKindShift);
  return n;
}

quint32 JSONTree::ScalarEnd(quint32 index) const {
  const quint32 start = mStore.Start(index);
  const char* p = mData + start;
  switch (*p) {
    case 't': case 'n': return start + 4;
    case 'f': return start + 5;
    case '"': {
      // The first quote not escaped; escapes were checked when the tree was built.
      for (const char* s = p + 1;;) {
        const char* q = static_cast<const char*>(std::memchr(s, '"', static_cast<size_t>(mText.size()) - (s - mData)));
        const char* b = q - 1;
        while (*b == '\\') --b;
        if ((q - 1 - b) % 2 == 0) return static_cast<quint32>(q + 1 - mData);
        s = q + 1;
      }
    }
    default: {
      const char* end = mData + mText.size();
      const char* s = p;
      while (s < end && ((*s >= '0' && *s <= '9') || *s == '-' || *s == '+' || *s == '.' || *s == 'e' || *s == 'E')) ++s;
      return static_cast<quint32>(s - mData);
    }
  }
}

quint32 JSONTree::ValueEnd(quint32 index) const {
  // A container ends one bracket after its last child's end and the white space after it: go
  // down the chain of last children to a scalar or an empty container, then back up.
  if (mStore.HasEnds() && IsContainer(index)) return mStore.End(index);
  quint32 node = index;
  quint32 levels = 0;
  while (IsContainer(node) && ChildCount(node) > 0) {
    node = ChildAt(node, ChildCount(node) - 1);
    ++levels;
  }
  quint32 end = 0;
  if (IsContainer(node)) {
    end = mStore.Start(node) + 1;
    ++levels;
  } else {
    end = ScalarEnd(node);
  }
  for (; levels > 0; --levels) {
    while (IsSpace(mData[end])) ++end;
    ++end;
  }
  return end;
}

quint32 JSONTree::ChildAt(quint32 parent, quint32 position) const {
  quint32 c = FirstChild(parent);
  for (quint32 i = 0; i < position; ++i) c = NextSibling(c);
  return c;
}

QByteArray JSONTree::RawValue(quint32 index) const {
  const quint32 start = ValueStart(index);
  return mText.mid(static_cast<qsizetype>(start), static_cast<qsizetype>(ValueEnd(index) - start));
}

void JSONTree::KeyRange(quint32 index, qsizetype& start, qsizetype& length) const {
  // value <- white space <- ':' <- white space <- closing quote; then back to the opening quote,
  // the first quote not escaped by an odd run of backslashes.
  const char* text = mText.constData();
  qsizetype p = static_cast<qsizetype>(mStore.Start(index)) - 1;
  while (p > 0 && IsSpace(text[p])) --p;
  --p;  // the colon
  while (p > 0 && IsSpace(text[p])) --p;
  const qsizetype close = p;
  qsizetype q = close - 1;
  for (; q >= 0; --q) {
    if (text[q] != '"') continue;
    qsizetype slashes = 0;
    while (q - 1 - slashes >= 0 && text[q - 1 - slashes] == '\\') ++slashes;
    if (slashes % 2 == 0) break;
  }
  start = q + 1;
  length = close - start;
}

QByteArray JSONTree::KeyBytes(quint32 index) const {
  qsizetype start = 0;
  qsizetype length = 0;
  KeyRange(index, start, length);
  const char* body = mText.constData() + start;
  if (!std::memchr(body, '\\', static_cast<size_t>(length))) return QByteArray(body, length);
  QByteArray out;
  DecodeStringBody(body, length, out);
  return out;
}

QByteArray JSONTree::StringBytes(quint32 index) const {
  const quint32 start = ValueStart(index);
  const char* body = mData + start + 1;
  const qsizetype length = static_cast<qsizetype>(ScalarEnd(index) - start) - 2;
  if (!std::memchr(body, '\\', static_cast<size_t>(length))) return QByteArray(body, length);
  QByteArray out;
  DecodeStringBody(body, length, out);
  return out;
}

bool JSONTree::BooleanValue(quint32 index) const { return mData[mStore.Start(index)] == 't'; }

bool JSONTree::DecodeStringBody(const char* data, qsizetype length, QByteArray& out, qsizetype* errorAt) {
  out.reserve(out.size() + length);
  qsizetype i = 0;
  auto fail = [&](qsizetype at) {
    if (errorAt) *errorAt = at;
    return false;
  };
  while (i < length) {
    const char c = data[i];
    if (c != '\\') {
      const qsizetype from = i;
      while (i < length && data[i] != '\\') ++i;
      out.append(data + from, i - from);
      continue;
    }
    if (i + 1 >= length) return fail(i);
    const char e = data[i + 1];
    switch (e) {
      case '"': out.append('"'); break;
      case '\\': out.append('\\'); break;
      case '/': out.append('/'); break;
      case 'b': out.append('\b'); break;
      case 'f': out.append('\f'); break;
      case 'n': out.append('\n'); break;
      case 'r': out.append('\r'); break;
      case 't': out.append('\t'); break;
      case 'u': {
        quint32 cp = 0;
        if (!JSONTreeBuild::ReadHex4(data + i + 2, length - i - 2, cp)) return fail(i);
        i += 6;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          quint32 low = 0;
          if (i + 1 >= length || data[i] != '\\' || data[i + 1] != 'u' || !JSONTreeBuild::ReadHex4(data + i + 2, length - i - 2, low) ||
              low < 0xDC00 || low > 0xDFFF)
            return fail(i - 6);
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          i += 6;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
          return fail(i - 6);
        }
        AppendUtf8(out, cp);
        continue;
      }
      default:
        return fail(i);
    }
    i += 2;
  }
  return true;
}

void JSONTree::AppendStringLiteral(QByteArray& out, const char* utf8, qsizetype length) {
  static const char kHex[] = "0123456789abcdef";
  out.reserve(out.size() + length + 2);
  out.append('"');
  qsizetype run = 0;
  for (qsizetype i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    const char* escape = nullptr;
    char unicode[7];
    switch (c) {
      case '"': escape = "\\\""; break;
      case '\\': escape = "\\\\"; break;
      case '\b': escape = "\\b"; break;
      case '\f': escape = "\\f"; break;
      case '\n': escape = "\\n"; break;
      case '\r': escape = "\\r"; break;
      case '\t': escape = "\\t"; break;
      default:
        if (c < 0x20) {
          unicode[0] = '\\';
          unicode[1] = 'u';
          unicode[2] = '0';
          unicode[3] = '0';
          unicode[4] = kHex[c >> 4];
          unicode[5] = kHex[c & 0xF];
          unicode[6] = 0;
          escape = unicode;
        }
    }
    if (escape) {
      out.append(utf8 + i - run, run);
      run = 0;
      out.append(escape);
    } else {
      ++run;
    }
  }
  out.append(utf8 + length - run, run);
  out.append('"');
}

bool JSONTree::KeyEquals(quint32 index, const QByteArray& utf8) const {
  qsizetype start = 0;
  qsizetype length = 0;
  KeyRange(index, start, length);
  const char* body = mText.constData() + start;
  if (std::memchr(body, '\\', static_cast<size_t>(length))) return KeyBytes(index) == utf8;
  return length == utf8.size() && std::memcmp(body, utf8.constData(), static_cast<size_t>(length)) == 0;
}

bool JSONTree::StringEscaped(quint32 index) const {
  const quint32 start = ValueStart(index);
  return std::memchr(mData + start + 1, '\\', static_cast<size_t>(ScalarEnd(index) - start - 2)) != nullptr;
}

qsizetype JSONTree::GeneratedSizeBound(quint32 index) const {
  // Every key and scalar is written as its source literal or shorter (JSON's own escapes are
  // never longer than another spelling of the same character), so the source span bounds them
  // together with the brackets; each value adds at most a line end, its indent, ": " and a
  // comma, and each container its closing line.
  const quint32 end = NextSibling(index);
  qsizetype bound = static_cast<qsizetype>(ValueEnd(index)) - static_cast<qsizetype>(ValueStart(index));
  std::vector<quint32> open;  // subtree ends of the containers around the node
  for (quint32 i = index; i < end; ++i) {
    while (!open.empty() && open.back() <= i) open.pop_back();
    const qsizetype indent = static_cast<qsizetype>(open.size()) * 2;
    bound += indent + 4;
    if (IsContainer(i)) {
      bound += indent + 1;
      open.push_back(NextSibling(i));
    }
  }
  return bound;
}

QByteArray JSONTree::Generate(quint32 index, qsizetype limit, const std::function<bool()>& cancelled) const {
  QByteArray out;
  constexpr qsizetype kCancelStride = 256 * 1024;
  qsizetype nextCheck = kCancelStride;
  struct Frame {
    quint32 node;
    quint32 next;  // next child index, or 0 before the first
    quint32 written;
  };
  std::vector<Frame> stack;
  auto indent = [&](size_t depth) {
    out.append('\n');
    out.append(static_cast<qsizetype>(depth * 2), ' ');
  };
  auto scalar = [&](quint32 node) {
    const quint32 start = ValueStart(node);
    const char* raw = mData + start;
    const qsizetype length = static_cast<qsizetype>(ScalarEnd(node) - start);
    if (KindOf(node) == Kind::String && std::memchr(raw + 1, '\\', static_cast<size_t>(length - 2))) {
      // Re-escape so every string is written one way, whatever spelling the source used.
      const QByteArray s = StringBytes(node);
      AppendStringLiteral(out, s.constData(), s.size());
    } else {
      out.append(raw, length);  // no escapes: the source literal is already the canonical one
    }
  };
  auto open = [&](quint32 node) {
    if (!IsContainer(node)) {
      scalar(node);
      return;
    }
    const bool object = KindOf(node) == Kind::Object;
    if (ChildCount(node) == 0) {
      out.append(object ? "{}" : "[]");
      return;
    }
    out.append(object ? '{' : '[');
    stack.push_back({node, FirstChild(node), 0});
  };
  // A whole document is written into room reserved for the longest it can be: growing a text
  // of hundreds of megabytes step by step copies it, and the copy and the original are both
  // resident for a moment. Pages never written are never resident.
  if (limit < 0 && IsContainer(index)) out.reserve(GeneratedSizeBound(index));
  open(index);
  while (!stack.empty()) {
    if (limit >= 0 && out.size() > limit) break;
    if (cancelled && out.size() >= nextCheck) {
      if (cancelled()) break;
      nextCheck = out.size() + kCancelStride;
    }
    Frame& f = stack.back();
    const bool object = KindOf(f.node) == Kind::Object;
    if (f.written == ChildCount(f.node)) {
      stack.pop_back();
      indent(stack.size());
      out.append(object ? '}' : ']');
      continue;
    }
    const quint32 child = f.next;
    if (f.written > 0) out.append(',');
    f.written++;
    f.next = NextSibling(child);
    indent(stack.size());
    if (object) {
      qsizetype start = 0;
      qsizetype length = 0;
      KeyRange(child, start, length);
      const char* body = mText.constData() + start;
      if (std::memchr(body, '\\', static_cast<size_t>(length))) {
        const QByteArray key = KeyBytes(child);
        AppendStringLiteral(out, key.constData(), key.size());
      } else {
        out.append('"').append(body, length).append('"');
      }
      out.append(": ");
    }
    open(child);  // may push and invalidate f
  }
  return out;
}
