#pragma once

#include <memory>

#include "core/SmartFileReference.h"

class SmartFolderItemBRV;

// The files layer's reference (paths plus a bookmark) as the typed XML code of core sees it.
class SmartFolderReference : public SmartFileReference {
 public:
  explicit SmartFolderReference(std::shared_ptr<SmartFolderItemBRV> item);
  QString GetFile() const override;
  QString GetXML() const override;
  const std::shared_ptr<SmartFolderItemBRV>& Item() const { return mItem; }

  // Makes core's references from now on with the files layer.
  static void InstallFactories();

 private:
  std::shared_ptr<SmartFolderItemBRV> mItem;
};
