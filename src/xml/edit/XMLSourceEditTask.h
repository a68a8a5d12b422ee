#pragma once

#include "xml/XMLSourceTask.h"
#include "xml/model/XMLTree.h"
#include "tree/edit/SourceEditing.h"
#include "tree/edit/SourceWriter.h"
#include "xml/edit/XMLElementSpan.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// The XML engine: its reading side, the tree edits that splice the XML source text, so every
// byte outside the edit stays as it was, and the writer its saves go through.
class XMLSourceEditTask : public XMLSourceTask, public SourceEditing {
 public:
  XMLSourceEditTask() = default;

  void PrepareTreeEdit(const ContentWork::TreeEdit& request, ContentWork::TreeEditResult& result) override;
  SourceWriter& Writer() override { return mWriter; }

  // ---- XML source spans ----------------------------------------------------------------------
  XMLElementSpan XMLSourceSpan(const QByteArray& text, const QList<qint64>& path, const QStringList& names,
                               const QList<qint64>& counts);
  // The span of scope's last element (scope: the document element down to it) read from the
  // compact tree, in the tree's source offsets; none where the tree cannot tell it for certain.
  // previous: the child just before the element when the caller knows it (null: the element is
  // the first, or not known).
  static std::optional<XMLElementSpan> XMLTreeSpan(const XMLTree& tree, const QList<XMLNodeRef>& scope,
                                                   const XMLNodeRef& previous = XMLNodeRef());
  // The span of the element in the UTF-8 text: from the document's tree when it is of this text,
  // else by reading the text (counts, the element children of scope's elements, are counted
  // then where they are missing).
  XMLElementSpan XMLEditSpan(const XMLDocumentHandle& document, const QByteArray& text, const QList<XMLNodeRef>& scope,
                             const QList<qint64>& path, const QStringList& names, QList<qint64>& counts,
                             const XMLNodeRef& previous = XMLNodeRef());
  void XMLReadOpen();
  void XMLReadClose();
  bool XMLReaderOnPath() const;
  static qint64 XMLElementChildren(const XMLNodeRef& node);
  static qint64 XMLChildCount(const XMLNodeRef& node);
  QStringList XMLRevealPaths(const XMLNodeRef& start, const QString& ordinalPath);
  static bool ValidXMLName(const QString& name);
  // The name of an element as the source writes it: prefix, ":" and local name.
  static QString XMLQualifiedName(const XMLNodeRef& node);

  // ---- XML edits -----------------------------------------------------------------------------
  QByteArray EditXMLTree(const QByteArray& source, const ContentWork::TreeEdit& request, QString& path,
                         ContentWork::TreeEditResult& result);
  QByteArray EditXMLLeaf(const QByteArray& source, const XMLDocumentHandle& document, const QList<XMLNodeRef>& scope,
                         qint64 leafIndex, const XMLElementSpan& span, QList<qint64>& ordinals, QStringList& names,
                         QList<qint64>& counts, const QString& value, ContentWork::TreeEditResult& result);

 protected:
  void ChooseDraftEncoding(const QString& text, const QString& sourceEncoding, QString& output,
                           QByteArray& mark) const override;
  void FormatExport(const ContentWork::Export& request, QByteArray& bytes) override;

 private:
  void PrepareXMLTreeEdit(const ContentWork::TreeEdit& request, ContentWork::TreeEditResult& result);

  // The tree of the edited text, when its offsets are the text's plus mark (set by XMLEditSpan),
  // and what the last EditXMLTree changed when the new tree can be had from that one's: an
  // element's name, or the content of a text, CDATA section or comment (every node keeps its
  // number), or an element added or removed (the nodes after it are numbered on).
  std::shared_ptr<const XMLTree> mXMLEditTree;
  qint64 mXMLEditMark = 0;
  struct XMLTreeChange {
    quint32 element = XMLTree::kNone;  // renamed, or the edited leaf's parent
    QByteArray name;                   // the element's name in the new tree
    std::vector<XMLTree::Shift> shifts;  // a rename's
    quint32 leaf = XMLTree::kNone;     // a leaf's: its new content's range, the old one's end
    quint32 start = 0;
    quint32 length = 0;
    quint32 oldEnd = 0;
    qint64 delta = 0;
    bool added = false;  // an added child's: named name, its bytes put in at at, its text at
    quint32 at = 0;      // [start, start + length) (length 0: none)
    quint32 removed = XMLTree::kNone;  // a removed child of element, its bytes from at on
  };
  std::optional<XMLTreeChange> mXMLChange;
  // Records a new content for leaf, a child of element read unchanged from the edited text's
  // [start, end), written as written, when the edit's tree is the edited text's; otherwise the
  // edit parses the new text.
  void NoteLeafText(const XMLDocumentHandle& document, quint32 element, quint32 leaf, qint64 start, qint64 end,
                    const QByteArray& written);

  // Span scan state, alive for one XMLSourceSpan pass.
  const QList<qint64>* mXMLOffsetPath = nullptr;
  const QStringList* mXMLOffsetNames = nullptr;
  const QList<qint64>* mXMLOffsetCounts = nullptr;
  QList<qint64> mXMLScanPath;
  QList<qint64> mXMLScanCounts;
  XMLElementSpan mXMLSpan;
  QByteArray mXMLScanSource;
  bool mXMLScanMismatch = false;
  void* mXMLReader = nullptr;  // the expat parser during a pass

  SourceWriter mWriter{*this, *this};
};
