#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <atomic>

// The operations and their answers (docengine/ContentWorkerRequest.h) carry the kinds' trees;
// this part only hands them to the engine of the document's kind.
namespace ContentWork {
struct Children;
struct ChildrenResult;
struct Details;
struct DetailsResult;
struct Load;
struct LoadResult;
struct ParsedSource;
struct Search;
struct SearchResult;
}  // namespace ContentWork

// One cancellable unit of background work on a JSON or XML document: a viewer makes one per
// worker request and the worker runs the request's operation on it; the answer goes back as the
// worker's own result. Every request carries the document's bytes; parsed trees are shared through
// SourceSnapshotCache so unchanged bytes are not parsed twice.
//
// This is the part both engines share: the cancel and started flags, reading the source file,
// the source's encoding, the parsed snapshot of its bytes and the texts the content pane shows.
// The cache of parsed snapshots (SourceSnapshotCache) and the signature of a source's bytes
// (BackgroundSignature) go with it.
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

 private:
  void ReadCoordinatedSource(const QString& file, const ContentWork::Load& request, ContentWork::LoadResult& result);

  // Flags only ever go from 0 to 1; atomics give the same guarantees as the gate without a lock
  // per poll, which the walks do once per node.
  std::atomic<bool> mCancelled{false};
  std::atomic<bool> mStarted{false};
};
