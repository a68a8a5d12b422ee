#pragma once

#include "viewers/common/SourceViewerWork.h"

#include <QString>

#include <optional>

// What the XML window's controls show of its work state; UpdateContentActions derives it and
// the window applies it to its controls.
struct XMLViewerControlState : SourceViewerControlState {
  bool PreviewEnabled = false;  // the Text / XML switch
  // The tree-action bar's add, edit and remove segments.
  bool AddEnabled = false;
  bool EditEnabled = false;
  bool RemoveEnabled = false;
};

// The answer of the window's field prompt.
struct XMLFieldAnswer {
  QString name;
  QString value;
};

// The XML window's side of the host: the path line, the attributes table, the tree's heading,
// the edit prompts and its control state. Implemented by the window; tests use a fake.
class XMLViewerHost : public virtual SourceViewerHost {
 public:
  // The path line: text and tooltip.
  virtual void SetNodePath(const QString& text) = 0;
  virtual QString NodePath() const = 0;
  virtual void ClearAttributes() = 0;
  virtual void AddAttributeRow(const QString& name, const QString& value) = 0;
  // Sets the search field's text (a change the field reports like any other).
  virtual void SetSearchText(const QString& text) = 0;
  // Column 0 of the tree: "Node" in the tree, "Path" while search hits show.
  virtual void SetTreeHeading(const QString& text) = 0;
  // The preview's font: monospaced for markup, the general font for text.
  virtual void SetPreviewFont(bool markup) = 0;
  virtual void ApplyControlState(const XMLViewerControlState& state) = 0;

  // Modal questions of tree edits; each is asked with the dialog flag set.
  virtual std::optional<XMLFieldAnswer> AskTreeFields(const QString& title, const QString& nameLabel,
                                                      const QString& nameValue, const QString& valueLabel,
                                                      const QString& value, const QString& okCaption) = 0;
  virtual bool ConfirmTreeRemoval() = 0;
};
