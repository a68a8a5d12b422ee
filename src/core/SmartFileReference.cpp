#include "core/SmartFileReference.h"

#include <QDir>
#include <QFileInfo>

namespace {

class PlainPathReference : public SmartFileReference {
 public:
  explicit PlainPathReference(QString path) : mPath(std::move(path)) {}
  QString GetFile() const override {
    return QFileInfo::exists(mPath) ? QDir::cleanPath(QFileInfo(mPath).absoluteFilePath()) : QString();
  }
  QString GetXML() const override { return mPath; }

 private:
  QString mPath;
};

SmartFileReference::TextFactory& TextMaker() {
  static SmartFileReference::TextFactory factory;
  return factory;
}

SmartFileReference::FileFactory& FileMaker() {
  static SmartFileReference::FileFactory factory;
  return factory;
}

}  // namespace

void SmartFileReference::SetFactories(TextFactory fromText, FileFactory fromFile) {
  TextMaker() = std::move(fromText);
  FileMaker() = std::move(fromFile);
}

SmartFileReference::Pointer SmartFileReference::CreateFromText(const QString& text) {
  if (text.isEmpty()) return nullptr;
  if (TextMaker()) return TextMaker()(text);
  return std::make_shared<PlainPathReference>(text);
}

SmartFileReference::Pointer SmartFileReference::CreateFromFile(const QString& path) {
  if (path.isEmpty()) return nullptr;
  if (FileMaker()) return FileMaker()(path);
  return std::make_shared<PlainPathReference>(path);
}
