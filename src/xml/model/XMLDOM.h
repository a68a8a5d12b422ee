#pragma once

#include <QString>

#include <libxml/tree.h>

#include <functional>

// What the engine reads of a full libxml2 document's nodes, counted and named as the row paths
// and the rows count and name them. Plain functions over the document, so the node handles and
// the tests read a full document without an engine.
namespace XMLDOM {

// The node's name as a document model reports it.
QString Name(xmlNodePtr node);
int Kind(xmlNodePtr node);  // W3C DOM node type number
// First child as the row paths count children (an entity reference has none).
xmlNodePtr FirstChild(xmlNodePtr node);
// The index-th child and the number of children, counted the same way; null past the end.
xmlNodePtr ChildAt(xmlNodePtr node, qint64 index);
qint64 ChildCount(xmlNodePtr node);
bool IsVisible(xmlNodePtr node);
// Whether xml:space keeps white-space text visible below this element.
bool SpacePreserved(xmlNodePtr parent);
// IsVisible for walks over one parent's children: the parent's answer is looked up once
// (parentPreserves starts at -1).
bool ChildIsVisible(xmlNodePtr child, int& parentPreserves);
QString Markup(xmlNodePtr node);
// An entity reference node's replacement text, references in it expanded (see
// XMLValueExpansion); empty for any other node.
QString ReferenceText(xmlNodePtr reference, qsizetype limit, const std::function<bool()>& cancelled = {});
// An attribute's value with its entity references expanded, cut at limit characters: a short
// file may expand to gigabytes, and a joined expansion of it costs quadratic time. Stops early
// (with what it has) when cancelled answers true.
QString AttributeValue(xmlAttrPtr attribute, qsizetype limit, const std::function<bool()>& cancelled = {});

}  // namespace XMLDOM
