#pragma once

#include <QString>

#include <variant>

// What the XML window's work hands its window besides the shared outcomes: the details pane's
// path line and attributes, the tree's heading, the preview's font and the search field's text.
// The window applies each one as it comes (XMLViewerHost::ApplyXML), in order with the shared
// outcomes and never inside another apply.
namespace XMLViewerOutcome {

// The path line of the selected node: text and tooltip.
struct NodePath {
  QString text;
};
// The attributes table is emptied.
struct AttributesCleared {};
// One row added at the end of the attributes table; whole is what Copy gives of a value shown
// cut (empty: the value shown is whole).
struct Attribute {
  QString name;
  QString value;
  QString whole;
};
// Column 0 of the tree: "Node" in the tree, "Path" while search hits show.
struct TreeHeading {
  QString text;
};
// The preview's font: monospaced for markup, the general font for text.
struct PreviewFont {
  bool markup = false;
};
// The search field's text, set as though typed (the field reports the change like any other).
struct SearchText {
  QString text;
};

// A tree edit's field prompt; the window answers with XMLViewerWork::TreeFieldsAnswered. An
// empty label leaves its field out.
struct AskTreeFields {
  QString title;
  QString nameLabel;
  QString nameValue;
  QString valueLabel;
  QString value;
  QString okCaption;
};
// Whether to remove the selected element; answered with XMLViewerWork::RemovalAnswered.
struct ConfirmTreeRemoval {};

using Outcome = std::variant<NodePath, AttributesCleared, Attribute, TreeHeading, PreviewFont, SearchText,
                             AskTreeFields, ConfirmTreeRemoval>;

}  // namespace XMLViewerOutcome
