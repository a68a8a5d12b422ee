#pragma once

// A plain reference for the hex editor's bytes: every step keeps a whole copy of the state
// before it, and the history rules are applied as written (at most 32 steps; whole-buffer steps
// together within max(32 MiB, the largest of them)), so that a HexDocument driven by the same
// edits can be compared with it after every one.
#include <QByteArray>
#include <QString>

#include <algorithm>
#include <deque>

#include "dataeditor/HexDocument.h"

struct HexEditModel {
  struct Step {
    QByteArray before;
    bool whole = false;
    quint64 revision = 0;
  };
  QByteArray bytes = QByteArray("");
  std::deque<Step> undo, redo;

  enum class Op { SetByte, Append, GrowByRow, Delete, Undo, Redo };

  static qint64 Size(const Step& s) { return s.whole ? s.before.size() : 0; }

  void PushUndo(Step step) {
    undo.push_back(std::move(step));
    quint64 total = 0, largest = 0;
    for (const Step& s : undo) {
      total += quint64(Size(s));
      largest = std::max(largest, quint64(Size(s)));
    }
    const quint64 budget = std::max<quint64>(HexDocument::kUndoByteBudget, largest);
    while (undo.size() > size_t(HexDocument::kUndoLimit) || total > budget) {
      total -= quint64(Size(undo.front()));
      undo.pop_front();
    }
  }
  void Edit(bool whole, quint64 revisionBefore) {
    PushUndo({bytes, whole, revisionBefore});
    redo.clear();
    mEdited = true;
  }

  // Applies one edit as the reference sees it; the result is what the document must answer.
  bool Apply(Op op, qint64 offset, char value, quint64 revisionBefore) {
    const qint64 n = bytes.size();
    switch (op) {
      case Op::SetByte:
        if (offset < 0 || offset > n || offset >= FileBytesIO::kByteLimit) return false;
        if (offset < n && bytes.at(offset) == value) return true;
        Edit(offset == n, revisionBefore);
        if (offset == n) bytes.append(value);
        else bytes[offset] = value;
        return true;
      case Op::Append:
        if (n >= FileBytesIO::kByteLimit) return false;
        Edit(true, revisionBefore);
        bytes.append('\0');
        return true;
      case Op::GrowByRow: {
        const qint64 target = std::min<qint64>(FileBytesIO::kByteLimit, (n / 16 + (n % 16 ? 1 : 0) + 1) * 16);
        if (n >= target) return false;
        Edit(true, revisionBefore);
        bytes.append(QByteArray(target - n, '\0'));
        return true;
      }
      case Op::Delete:
        if (offset < 0 || offset >= n) return false;
        Edit(true, revisionBefore);
        bytes.remove(offset, 1);
        return true;
      case Op::Undo:
      case Op::Redo: {
        std::deque<Step>& from = op == Op::Undo ? undo : redo;
        if (from.empty()) return false;
        Step step = std::move(from.back());
        from.pop_back();
        Step reverse{bytes, step.whole, revisionBefore};
        bytes = step.before;
        if (op == Op::Undo) redo.push_back(std::move(reverse));
        else PushUndo(std::move(reverse));
        mExpectedRevision = step.revision;
        return true;
      }
    }
    return false;
  }

  // The revision an undo or redo must have put back.
  quint64 ExpectedRevision() const { return mExpectedRevision; }

  // Runs the edit on both and says what differs afterwards, or nothing.
  QString Check(HexDocument& document, Op op, qint64 offset, char value) {
    const quint64 revisionBefore = document.Revision();
    const qint64 before = bytes.size();
    mEdited = false;
    const bool expected = Apply(op, offset, value, revisionBefore);
    bool done = false;
    switch (op) {
      case Op::SetByte: {
        const HexDocument::Write w = document.SetByte(offset, static_cast<unsigned char>(value));
        done = w != HexDocument::Write::Refused;
        if (done && (w == HexDocument::Write::Appended) != (offset == before))
          return QStringLiteral("a write at the end is not reported as an append");
        break;
      }
      case Op::Append: done = document.Append(); break;
      case Op::GrowByRow: done = document.GrowByRow(); break;
      case Op::Delete: done = document.DeleteAt(offset); break;
      case Op::Undo: done = document.Undo(); break;
      case Op::Redo: done = document.Redo(); break;
    }
    if (done != expected) return QStringLiteral("the edit was %1").arg(done ? "done" : "refused");
    // Read as the grid reads them, a row at a time: Data() would join the pieces, and the next
    // edit would always start from a single block.
    if (Rows(document) != bytes) return QStringLiteral("the bytes differ");
    if (!bytes.isEmpty() && document.ByteAt(bytes.size() - 1) != static_cast<unsigned char>(bytes.back()))
      return QStringLiteral("the last byte differs");
    if (document.UndoCount() != int(undo.size()) || document.RedoCount() != int(redo.size()))
      return QStringLiteral("the history holds %1 undo and %2 redo steps, not %3 and %4")
          .arg(document.UndoCount()).arg(document.RedoCount()).arg(undo.size()).arg(redo.size());
    const bool history = op == Op::Undo || op == Op::Redo;
    const bool changed = mEdited;
    if (history && done && document.Revision() != mExpectedRevision)
      return QStringLiteral("an undo or redo did not put back the revision of the state it restored");
    if (!history && done && changed && document.Revision() <= mHighestRevision)
      return QStringLiteral("an edit did not make a new revision");
    if (!done || (!history && !changed)) {
      if (document.Revision() != revisionBefore) return QStringLiteral("a refused or empty edit changed the revision");
    }
    mHighestRevision = std::max(mHighestRevision, document.Revision());
    if (document.LastSelectableOffset() != std::min<qint64>(bytes.size(), FileBytesIO::kByteLimit - 1))
      return QStringLiteral("the last selectable offset is wrong");
    return QString();
  }

  static QByteArray Rows(const HexDocument& document) {
    QByteArray read(document.Count(), Qt::Uninitialized);
    qint64 at = 0;
    while (at < read.size()) {
      const qint64 got = document.Read(at, HexDocument::kBytesPerRow, read.data() + at);
      if (got <= 0) return QByteArray("short read");
      at += got;
    }
    return read;
  }

  void Load(HexDocument& document, const QByteArray& data) {
    document.Load(data);
    bytes = data;
    undo.clear();
    redo.clear();
    mHighestRevision = std::max(mHighestRevision, document.Revision());
  }

 private:
  quint64 mExpectedRevision = 0;
  quint64 mHighestRevision = 0;
  bool mEdited = false;
};
