#pragma once

#include "tree/base/SourceNodeRow.h"
#include "tree/StructuredSourceTask.h"
#include "xml/XMLChildRows.h"
#include "xml/model/XMLDocumentHandle.h"
#include "xml/model/XMLNodeDetails.h"
#include "xml/model/XMLTree.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace ContentWork {
enum class DetailsPurpose;
}  // namespace ContentWork

// The XML engine's reading side: the XML node model, row and display paths, and the load,
// child rows, details and search of an XML document.
class XMLSourceTask : public StructuredSourceTask {
 public:
  XMLSourceTask() = default;

  void ParseSource(const QByteArray& bytes, ContentWork::ParsedSource& result) override;
  void PrepareChildren(const ContentWork::Children& request, ContentWork::ChildrenResult& result) override;
  void PrepareDetails(const ContentWork::Details& request, ContentWork::DetailsResult& result) override;
  void PrepareSearch(const ContentWork::Search& request, ContentWork::SearchResult& result) override;

  // The parsed document of a source's bytes, shared through SourceSnapshotCache.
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

  // XML node model: the rows of XMLNodeRows, with this task's cancel flag; paths are
  // XMLRowPath's and the full document's nodes XMLDOM's.
  SourceNodeRow XMLRow(const XMLNodeRef& node, const QString& path, const QString& displayPath);
  SourceNodeRow XMLRowAt(const XMLNodeRef& node, const QString& path, QList<qint64> indices, const QString& displayPath);
  QString XMLDisplayPath(const XMLNodeRef& root, const QString& path);
  // The texts below the node joined; with a limit, no more than a little past it. With an
  // expansion limit, entity references may add that many characters in all; past it the text
  // is refused (XMLExpansionRefused).
  virtual QString RootText(const XMLNodeRef& node, qsizetype limit = -1, qsizetype expansionLimit = -1);
  // What a document of that many bytes lets its entity references add to a copy, as libxml2
  // bounds its own substitution: 10,000,000 characters, or ten times the document's size.
  static qsizetype ExpansionLimit(qsizetype sourceBytes);
  // sourceBytes: the size of the document the node is read from, for ExpansionLimit.
  void PrepareXMLDetails(const XMLNodeRef& node, ContentWork::DetailsPurpose purpose, bool markup, XMLNodeDetails& details,
                         const QString& documentText, bool nodeInfo, qsizetype sourceBytes = 0);
  // The document's own text cut for a preview, decoding no more of a UTF-8 source than that.
  QString XMLDocumentPreview(const XMLDocumentHandle& document, const QByteArray& bytes);
  // The document re-indented; its document type declaration is taken as written from its own
  // text (sourceText) when given. Refuses a result that would not read back as the same nodes.
  static QString FormatXMLDocument(const XMLDocumentHandle& document, const QString& sourceText = QString());

 private:
  void PrepareXMLSearch(const QString& query, const QByteArray& bytes, QList<SourceNodeRow>& rows);
};
