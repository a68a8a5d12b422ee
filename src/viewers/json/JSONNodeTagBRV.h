#pragma once

#include "docengine/JSONTree.h"

#include <QString>
#include <QVariantList>

#include <memory>

// The tag of one row of a JSON window's tree: a new object for every row added. Rows are
// found again by the identity of their tag, never by comparing fields.
struct JSONNodeTagBRV {
  QString Label;
  QString Path;
  JSONValue Value;
  // The steps the worker gave the row; they locate a member of a repeated name by position.
  // Empty: the path locates the row.
  QVariantList Parts;
  bool ChildrenLoaded = false;
};

using JSONNodeTag = std::shared_ptr<JSONNodeTagBRV>;

#include <QMetaType>
// A shared pointer moves as its bytes: a variant then holds it in place, without an allocation
// of its own for every row's tag.
Q_DECLARE_TYPEINFO(JSONNodeTag, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(JSONNodeTag)
