#pragma once

#include "core/CancelToken.h"
#include "core/RuntimeException.h"
#include "docengine/ContentWorkerRequest.h"
#include "docengine/JSONTree.h"
#include "docengine/XMLDocumentHandle.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <atomic>
#include <memory>
#include <thread>

#include "docengine/XMLTree.h"

// Raised by a step that its task's cancel flag ended before it had anything to write; the worker
// body records no error for it.
class StepCancelled : public RuntimeException {
 public:
  StepCancelled() : RuntimeException(QString()) {}
};

// One cancellable unit of background work on a JSON or XML document: a viewer makes one per
// worker request and the worker runs the request's operation on it; the answer goes back as the
// worker's own result. Every request carries the document's bytes; parsed trees are shared through
// SourceSnapshotCache so unchanged bytes are not parsed twice.
//
// This is the part both engines share: the cancel and started flags, reading the source file,
// the source's encoding, the parsed snapshot of its bytes and the texts the content pane shows.
// The cache of parsed snapshots and the signature of a source's bytes, below, go with it.
// JSONSourceTask and XMLSourceTask each answer the operations for their own kind of document;
// a viewer makes the engine its window needs.
//
// Failures of an operation are thrown as RuntimeException; the worker body turns them into the
// result's "error". A cancelled operation stops at its next poll and writes nothing.
class StructuredSourceTask {
 public:
  StructuredSourceTask();
  StructuredSourceTask(const StructuredSourceTask&) = delete;
  StructuredSourceTask& operator=(const StructuredSourceTask&) = delete;
  virtual ~StructuredSourceTask() = default;

  // Flags and hand-over; safe from any thread.
  bool BeginPublication() const;
  void Cancel();
  bool HasStarted() const;
  bool IsCancelled() const;
  void MarkStarted();

  // Operations run by the worker body; the engine of the document's kind answers the parse and
  // the views.
  void ReadSource(const ContentWork::Load& request, ContentWork::LoadResult& result);
  virtual void ParseSource(const QByteArray& bytes, ContentWork::ParsedSource& result) = 0;
  virtual void PrepareChildren(const ContentWork::Children& request, ContentWork::ChildrenResult& result) = 0;
  virtual void PrepareDetails(const ContentWork::Details& request, ContentWork::DetailsResult& result) = 0;
  virtual void PrepareSearch(const ContentWork::Search& request, ContentWork::SearchResult& result) = 0;

  // The parsed snapshot of a source's bytes, shared through SourceSnapshotCache.
  virtual JSONValue JSONRoot(const QByteArray& bytes);
  virtual XMLDocumentHandle XMLRoot(const QByteArray& bytes);
  // The compact tree of the document, parsed as XMLRoot parses; null where the document needs
  // the full document (see XMLTree::Fallback) or the parse refuses it (XMLRoot then says why).
  // fallback (may be null) gets why a document that opens needs the full document.
  std::shared_ptr<const XMLTree> XMLTreeRoot(const QByteArray& bytes, XMLTree::Fallback* fallback = nullptr);
  // What the reading side walks: the compact tree where the document has one, else the full
  // document (raising the parse's failure).
  XMLDocumentHandle XMLSource(const QByteArray& bytes);
  // The document's own text in its encoding.
  QString XMLDocumentSource(const XMLDocumentHandle& document, const QByteArray& bytes);

  // Encodings. SourceEncoding returns an iconv name, empty when no encoding results.
  static QString SourceEncoding(const QByteArray& bytes, const QString& declared, QByteArray& mark);
  static QString DecodeSource(const QByteArray& bytes, const QString& declared);
  // DecodeSource in UTF-8: a valid UTF-8 source is its own text (after any mark), not copied.
  static QByteArray DecodeSourceUtf8(const QByteArray& bytes, const QString& declared);
  // DecodeSource's answer (and failure) as the content pane shows it: DocumentView of the text,
  // decoding no more of a valid UTF-8 source than the view holds.
  static QString DecodeSourceView(const QByteArray& bytes, const QString& declared);

  // Longest text handed to a viewer's preview; longer texts are cut with a note.
  static constexpr qsizetype kPreviewLimit = 64000;
  static QString CutPreview(const QString& text, const QString& copyCommand);
  // What the content pane shows of a whole-document text (the formatted document, the source):
  // the text itself up to kPreviewLimit characters; a longer one is cut at the last line end
  // within that many and followed by a note that Export writes the whole. A text area lays out
  // and keeps each line it holds, so a document of millions of lines would hold up the window
  // for seconds and take gigabytes. what: "formatted document" or "source".
  static QString DocumentView(const QString& text, const QString& what);
  static QString DocumentView(const QByteArray& utf8, const QString& what);

 protected:
  // Most rows a search answers with.
  static constexpr qsizetype kSearchLimit = 500;
  // DocumentView of a text whose first part is head (whole: head is all of it), with lines in all.
  static QString CutDocumentView(QStringView head, bool whole, qint64 lines, const QString& what);
  // The cancel flag as the parsers poll it.
  const std::atomic<bool>* CancelFlag() const { return &mCancelled; }
  // JSONRoot's parse, with its failure given back; checkedUtf8: the bytes are known to be UTF-8.
  std::shared_ptr<const JSONTree> ParseJSONTree(const QByteArray& bytes, JSONTree::ParseError& error, bool& parsed,
                                                bool checkedUtf8 = false);

 private:
  void ReadCoordinatedSource(const QString& file, const ContentWork::Load& request, ContentWork::LoadResult& result);

  // Flags only ever go from 0 to 1; atomics give the same guarantees as the gate without a lock
  // per poll, which the walks do once per node.
  std::atomic<bool> mCancelled{false};
  std::atomic<bool> mStarted{false};
};

// The last few parsed documents, keyed by their exact source bytes, so that CHILDREN, DETAILS and
// SEARCH on an unchanged document reuse the tree LOAD built instead of parsing it again. A tree
// is a pure function of its bytes and is never changed after parsing, so a hit gives the same
// answer as a fresh parse. Safe to call from any thread.
namespace SourceSnapshotCache {

std::shared_ptr<const JSONTree> FindJSON(const QByteArray& bytes);
void StoreJSON(const QByteArray& bytes, std::shared_ptr<const JSONTree> tree);

XMLDocumentHandle FindXML(const QByteArray& bytes);
void StoreXML(const QByteArray& bytes, const XMLDocumentHandle& document);

std::shared_ptr<const XMLTree> FindXMLTree(const QByteArray& bytes);
void StoreXMLTree(const QByteArray& bytes, std::shared_ptr<const XMLTree> tree);

// Forgets what is kept for these bytes: a version an edit has replaced.
void Drop(const QByteArray& bytes);

// Forgets what is kept for the versions a closing window showed, at once; what they held is
// freed on a thread of its own, since a large XML document takes a while to free.
void Release(const QList<QByteArray>& sources);

void Clear();

// The most the entries may hold together: their bytes plus what their trees and documents hold. The newest entry
// is kept whatever its size. Answers the budget it replaces (for tests).
qint64 SetMaxBytes(qint64 bytes);

}  // namespace SourceSnapshotCache

// The SHA-256 signature of bytes (and their fast check), worked out on a thread of its own while the caller goes on
// with other work that only reads them (a parse, a write and its read-back). The bytes are
// shared, never copied. Stopped and joined on every way out.
class BackgroundSignature {
 public:
  explicit BackgroundSignature(const QByteArray& bytes);
  // The same for bytes a reader is still writing in place: only those before filled are read,
  // waiting for the rest, until all are in or the signature is dropped.
  BackgroundSignature(const QByteArray& bytes, const std::atomic<qint64>& filled);
  ~BackgroundSignature();
  BackgroundSignature(const BackgroundSignature&) = delete;
  BackgroundSignature& operator=(const BackgroundSignature&) = delete;

  // Waits for the digest: 64 upper-case hexadecimal digits, empty when it failed.
  QString Result();
  // Waits for the fast check of the same bytes (Files::ByteCheck), worked out in the same pass;
  // empty when the digest failed.
  QString CheckResult();
  // Waits, then makes the pair known (Files::KnownSignatures): a later look at a file holding
  // these bytes hashes it with the check alone.
  void RememberResult();

 private:
  // The digest and the check are each taken on a thread of their own: the check is cheap beside
  // SHA-256, but in one pass with it, it would lengthen the longest step of a large open.
  void Start();
  void RunDigest() noexcept;
  void RunCheck() noexcept;
  // Waits until the bytes before end are in; false once the signature is dropped.
  bool WaitFor(qint64 end) const;
  void Join();
  // Joins, and takes the digest here when no thread could be made for it.
  void Finish();

  const QByteArray mBytes;
  const std::atomic<qint64>* mFilled = nullptr;
  // No thread for it: the digest or the check is taken in Finish.
  bool mDigestDeferred = false;
  bool mCheckDeferred = false;
  CancelToken mStop;
  QString mHex;
  QString mCheck;
  std::thread mThread;
  std::thread mCheckThread;
};
