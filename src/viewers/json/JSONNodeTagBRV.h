#pragma once

#include "docengine/JSONTree.h"

#include <QString>

#include <memory>

// The tag of one row of a JSON window's tree: a new object for every row added. Rows are
// found again by the identity of their tag, never by comparing fields.
struct JSONNodeTagBRV {
  QString Label;
  QString Path;
  JSONValue Value;
  bool ChildrenLoaded = false;
};

using JSONNodeTag = std::shared_ptr<JSONNodeTagBRV>;

#include <QMetaType>
Q_DECLARE_METATYPE(JSONNodeTag)
