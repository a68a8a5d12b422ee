#pragma once

#include "docengine/SourceNodeRow.h"
#include "docengine/StructuredSourceTask.h"
#include "docengine/XMLChildRows.h"
#include "docengine/XMLDocumentHandle.h"
#include "docengine/XMLNodeDetails.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <libxml/tree.h>

#include <functional>

// The XML engine's reading side: the XML node model, row and display paths, and the load,
// child rows, details and search of an XML document.
class XMLSourceTask : public virtual StructuredSourceTask {
 public:
  XMLSourceTask() = default;

  void ParseSource(const QByteArray& bytes, ContentWork::ParsedSource& result) override;
  void PrepareChildren(const ContentWork::Children& request, ContentWork::ChildrenResult& result) override;
  void PrepareDetails(const ContentWork::Details& request, ContentWork::DetailsResult& result) override;
  void PrepareSearch(const ContentWork::Search& request, ContentWork::SearchResult& result) override;

  // XML node model.
  static QList<qint64> XMLPathParts(const QString& path);
  XMLNodeRef ResolveXMLNode(XMLNodeRef root, const QString& path);
  xmlNodePtr ResolveXML(xmlNodePtr root, const QString& path);
  virtual SourceNodeRow XMLRow(const XMLNodeRef& node, const QString& path, const QString& displayPath);
  // XMLRow with the path's steps already known.
  SourceNodeRow XMLRowAt(const XMLNodeRef& node, const QString& path, QList<qint64> indices, const QString& displayPath);
  virtual QString XMLLabel(const XMLNodeRef& node);
  // XMLLabel's answer, for callers without a task (views made on demand).
  static QString XMLNodeLabel(const XMLNodeRef& node);
  static QString XMLType(const XMLNodeRef& node);
  // The node's name as a document model reports it.
  static QString XMLDOMName(xmlNodePtr node);
  static int XMLNodeKind(xmlNodePtr node);  // W3C DOM node type number
  // First child as the row paths count children (an entity reference has none).
  static xmlNodePtr XMLFirstChild(xmlNodePtr node);
  // The index-th child and the number of children, counted the same way; null past the end.
  static xmlNodePtr XMLChildAt(xmlNodePtr node, qint64 index);
  static qint64 XMLChildCount(xmlNodePtr node);
  static bool XMLNodeIsVisible(xmlNodePtr node);
  // Whether xml:space keeps white-space text visible below this element.
  static bool XMLSpacePreserved(xmlNodePtr parent);
  // XMLNodeIsVisible for walks over one parent's children: the parent's answer is looked up once
  // (parentPreserves starts at -1).
  static bool XMLChildIsVisible(xmlNodePtr child, int& parentPreserves);
  QString XMLDisplayPath(const XMLNodeRef& root, const QString& path);
  // The texts below the node joined; with a limit, no more than a little past it.
  virtual QString RootText(const XMLNodeRef& node, qsizetype limit = -1);
  void PrepareXMLDetails(const XMLNodeRef& node, ContentWork::DetailsPurpose purpose, bool markup, XMLNodeDetails& details,
                         const QString& documentText, bool nodeInfo);
  // The document's own text cut for a preview, decoding no more of a UTF-8 source than that.
  QString XMLDocumentPreview(const XMLDocumentHandle& document, const QByteArray& bytes);
  // The document re-indented; its document type declaration is taken as written from its own
  // text (sourceText) when given. Refuses a result that would not read back as the same nodes.
  static QString FormatXMLDocument(const XMLDocumentHandle& document, const QString& sourceText = QString());
  static QString XMLMarkup(xmlNodePtr node);
  // An attribute's value with its entity references expanded, cut at limit characters: a short
  // file may expand to gigabytes, and a joined expansion of it costs quadratic time. Stops early
  // (with what it has) when cancelled answers true.
  // An entity reference node's replacement text, references in it expanded (see
  // XMLValueExpansion); empty for any other node.
  static QString XMLReferenceText(xmlNodePtr reference, qsizetype limit, const std::function<bool()>& cancelled = {});
  static QString XMLAttributeValue(xmlAttrPtr attribute, qsizetype limit = kPreviewLimit,
                                   const std::function<bool()>& cancelled = {});

 private:
  void PrepareXMLSearch(const QString& query, const QByteArray& bytes, QList<SourceNodeRow>& rows);
};
