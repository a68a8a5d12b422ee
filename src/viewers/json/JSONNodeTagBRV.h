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
Q_DECLARE_METATYPE(JSONNodeTag)
