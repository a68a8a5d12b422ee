/*
 * Applies edits directly to the mutable collections of a value tree and reports the outcome in the
 * return value. A caller works from the root downward with EditableChild, because an editable copy
 * can be hung only in a parent that is already mutable. Retype merely computes the new value;
 * putting it into the tree is left to Store.
 */
#include "dataeditor/plist/PropertyListTreeEdits.h"

#include "dataeditor/plist/PropertyListDocumentBRV.h"

namespace PropertyListTreeEdits {

bool IsMutableDictionary(const PlistRef& value) {
  return value && value->GetType() == PlistObject::Type::Dictionary && value->IsMutable();
}
bool IsMutableArray(const PlistRef& value) {
  return value && value->GetType() == PlistObject::Type::Array && value->IsMutable();
}

PlistRef Editable(const PlistRef& value) {
  if (!value || !value->IsCollection() || value->IsMutable()) return value;
  return PlistObject::MutableCopy(value);
}

PlistRef EditableChild(const PlistRef& parent, const QString& key, qsizetype index, const PlistRef& child) {
  const PlistRef editable = Editable(child);
  // The references differ only when Editable made a copy, so a child that was already editable is
  // not stored again.
  if (editable != child && (IsMutableDictionary(parent) || IsMutableArray(parent))) {
    // Needed only to satisfy Store: the parent is known to be mutable here, so this is never
    // assigned.
    PlistRef root;
    Store(parent, key, index, editable, root);
  }
  return editable;
}

Rename RenameKey(const PlistRef& parent, const QString& key, const QString& newKey) {
  if (!IsMutableDictionary(parent)) return Rename::NotInADictionary;
  // Must precede the Contains test, which would report the entry's own key as taken.
  if (newKey == key) return Rename::Unchanged;
  if (parent->Contains(newKey)) return Rename::Taken;
  parent->RenameKey(key, newKey);
  return Rename::Renamed;
}

void Store(const PlistRef& parent, const QString& key, qsizetype index, const PlistRef& value, PlistRef& root) {
  if (IsMutableDictionary(parent)) {
    parent->Set(key, value);
  } else if (IsMutableArray(parent)) {
    parent->SetAt(index, value);
  } else {
    // Reached for an immutable parent as well as for none, so a parent has to be made editable
    // before the call.
    root = value;
  }
}

Retyping Retype(const PlistRef& value, const QString& kindName) {
  Retyping retyping;
  retyping.value = Editable(PropertyListDocumentBRV::ConvertValue(value, kindName));
  // Stays false when the conversion was refused, so there is nothing to confirm.
  retyping.dropsContent = retyping.value && PropertyListDocumentBRV::ConversionDropsContent(value, kindName);
  return retyping;
}

Added Add(const PlistRef& collection, const QString& kindName) {
  Added added;
  if (!IsMutableDictionary(collection) && !IsMutableArray(collection)) return added;
  added.value = PropertyListDocumentBRV::NewValue(kindName);
  if (!added.value) return added;
  if (collection->GetType() == PlistObject::Type::Array) {
    // Read before the append, when the count equals the position the new item will get.
    added.index = collection->Count();
    collection->Append(added.value);
  } else {
    added.key = QStringLiteral("New Key");
    for (int n = 1; collection->Contains(added.key); ++n) added.key = QStringLiteral("New Key ") + QString::number(n);
    collection->Set(added.key, added.value);
  }
  return added;
}

bool Remove(const PlistRef& parent, const QString& key, qsizetype index) {
  if (IsMutableDictionary(parent)) return parent->Remove(key);
  if (IsMutableArray(parent) && index >= 0 && index < parent->Count()) {
    parent->RemoveAt(index);
    return true;
  }
  return false;
}

}  // namespace PropertyListTreeEdits
