#pragma once

#include "xml/model/XMLNodeRef.h"
#include "xml/model/XMLTree.h"

#include <QMetaType>

#include <libxml/tree.h>

#include <memory>

// A parsed XML document, as the parser's full document or as the compact tree, shared read-only
// between the worker that parsed it, the snapshot cache and the viewer; freed with the last
// handle. Never change the tree: it is shared between threads, and it was parsed with compact
// text nodes, which libxml2 cannot modify or free one by one. Edits work on the source text and
// parse it again, or make a new compact tree from the edited one's (XMLTree::Renamed,
// XMLTree::WithText, XMLTree::WithChild, XMLTree::WithoutChild).
class XMLDocumentHandle {
 public:
  XMLDocumentHandle() = default;
  // Takes ownership of the document.
  explicit XMLDocumentHandle(xmlDocPtr document);
  // Takes ownership of the document and counts what its nodes and texts hold.
  static XMLDocumentHandle Counted(xmlDocPtr document);
  // A document read into the compact tree; it has no full document.
  static XMLDocumentHandle FromTree(std::shared_ptr<const XMLTree> tree);

  xmlDocPtr Document() const { return mDocument.get(); }
  xmlNodePtr DocumentElement() const { return mDocument ? xmlDocGetRootElement(mDocument.get()) : nullptr; }
  const std::shared_ptr<const XMLTree>& Tree() const { return mTree; }
  // The document element in whichever form the document is held.
  XMLNodeRef Root() const { return mTree ? XMLNodeRef(mTree.get(), XMLTree::Root()) : XMLNodeRef(DocumentElement()); }
  // The encoding the document names (empty when none).
  QString Encoding() const;
  bool IsValid() const { return mDocument != nullptr || mTree != nullptr; }
  // What the document's nodes and texts hold on the heap, as counted when it was made (0 when
  // not counted).
  qint64 MemoryBytes() const { return mMemory; }
  bool operator==(const XMLDocumentHandle& other) const { return mDocument == other.mDocument && mTree == other.mTree; }

 private:
  std::shared_ptr<xmlDoc> mDocument;
  std::shared_ptr<const XMLTree> mTree;
  qint64 mMemory = 0;
};

Q_DECLARE_METATYPE(XMLDocumentHandle)
