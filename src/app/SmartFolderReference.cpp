/*
 * Adapts a files-layer item to core's reference interface, answering empty strings when it holds
 * no item.
 */
#include "app/SmartFolderReference.h"

#include "files/SmartFolderItemBRV.h"

SmartFolderReference::SmartFolderReference(std::shared_ptr<SmartFolderItemBRV> item) : mItem(std::move(item)) {}

QString SmartFolderReference::GetFile() const { return mItem ? mItem->GetFile() : QString(); }

QString SmartFolderReference::GetXML() const { return mItem ? mItem->GetXML() : QString(); }

// Both factories turn a null item into a null reference, so core never gets a wrapper around
// nothing. They capture wrap by value because they outlive this call.
void SmartFolderReference::InstallFactories() {
  const auto wrap = [](std::shared_ptr<SmartFolderItemBRV> item) -> SmartFileReference::Pointer {
    if (!item) return nullptr;
    return std::make_shared<SmartFolderReference>(std::move(item));
  };
  SmartFileReference::SetFactories([wrap](const QString& text) { return wrap(SmartFolderItemBRV::Create(text)); },
                                   [wrap](const QString& path) { return wrap(SmartFolderItemBRV::CreateFromFile(path)); });
}
