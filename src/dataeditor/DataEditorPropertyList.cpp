#include "dataeditor/DataEditorPropertyList.h"

#include <mutex>

namespace {

std::mutex gLock;
PropertyListSupport gSupport;

}  // namespace

namespace DataEditorPropertyList {

void Install(PropertyListSupport support) {
  std::lock_guard<std::mutex> lock(gLock);
  gSupport = std::move(support);
}

bool Available() {
  std::lock_guard<std::mutex> lock(gLock);
  return gSupport.Codec && gSupport.NewPane;
}

std::shared_ptr<const PropertyListCodec> Codec() {
  std::lock_guard<std::mutex> lock(gLock);
  return gSupport.Codec;
}

PropertyListPane* NewPane(QWidget* parent) {
  std::function<PropertyListPane*(QWidget*)> factory;
  {
    std::lock_guard<std::mutex> lock(gLock);
    factory = gSupport.NewPane;
  }
  return factory ? factory(parent) : nullptr;
}

void Reset() { Install({}); }

}  // namespace DataEditorPropertyList
