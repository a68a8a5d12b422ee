#pragma once

#include <QMetaType>
#include <QString>

#include <memory>

#include "core/plist/PlistObject.h"

// What a row of the property-list tree stands for: the value, the collection that holds it
// (none for the root row), its key ("Item " + position in an array, "Root" for the root) and
// its position. Every row has a node of its own; rows and popups find each other by its identity.
struct PropertyListNode {
  PlistRef value;
  PlistRef parent;
  QString key;
  qint64 index = -1;
};
using PropertyListNodePtr = std::shared_ptr<PropertyListNode>;

Q_DECLARE_METATYPE(PropertyListNodePtr)
