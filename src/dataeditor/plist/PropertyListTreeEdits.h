#pragma once

#include <QString>

#include "core/plist/PlistObject.h"

// The structural edits of the property-list tree editor on a value tree, without the rows: a
// key renamed in place, a value stored in its parent, a kind changed, an item added under a new
// key and one removed. An item is named by the collection that holds it (none for the root),
// its key in a dictionary and its position in an array. Every collection an edit changes is
// mutable; a parsed (immutable) one is swapped for its editable copy in its parent first.
namespace PropertyListTreeEdits {

// A dictionary or array the editor may change in place (a parsed one is copied first).
bool IsMutableDictionary(const PlistRef& value);
bool IsMutableArray(const PlistRef& value);

// A mutable copy of an immutable collection; anything else as it is.
PlistRef Editable(const PlistRef& value);

// child, as parent holds it at key (dictionary) or index (array), made editable: an immutable
// collection is swapped in a mutable parent for its editable copy, so that the parent holds
// what is edited from then on. Without a parent (the root), only the copy.
PlistRef EditableChild(const PlistRef& parent, const QString& key, qsizetype index, const PlistRef& child);

enum class Rename { Renamed, Unchanged, Taken, NotInADictionary };
// Renames in place, so that the entry keeps its position in the written file.
Rename RenameKey(const PlistRef& parent, const QString& key, const QString& newKey);

// Stores value under key or at index in parent; with no parent, root becomes value.
void Store(const PlistRef& parent, const QString& key, qsizetype index, const PlistRef& value, PlistRef& root);

// A kind change: the editable converted value, or null when the value cannot become that
// kind; dropsContent says that the change leaves out part of the value (a dictionary's keys),
// which the user confirms first.
struct Retyping {
  PlistRef value;
  bool dropsContent = false;
};
Retyping Retype(const PlistRef& value, const QString& kindName);

// A new item of the kind in a mutable dictionary or array: appended to an array (index), or
// under "New Key", then "New Key 1", "New Key 2"... (the first the dictionary does not hold).
struct Added {
  PlistRef value;
  QString key;
  qsizetype index = -1;
};
Added Add(const PlistRef& collection, const QString& kindName);

// Takes the item out of its mutable parent; false when there is none to take.
bool Remove(const PlistRef& parent, const QString& key, qsizetype index);

}  // namespace PropertyListTreeEdits
