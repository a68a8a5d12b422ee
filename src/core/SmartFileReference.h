#pragma once

#include <QMetaType>
#include <QString>

#include <functional>
#include <memory>

// A persistent file reference as the typed XML code sees it. The files layer supplies the
// real one (paths plus a bookmark) by installing factories; until then a reference is the
// plain path it was made from.
class SmartFileReference {
 public:
  virtual ~SmartFileReference() = default;
  // The file the reference resolves to, "" when it resolves to none.
  virtual QString GetFile() const = 0;
  // The reference as XML text.
  virtual QString GetXML() const = 0;

  using Pointer = std::shared_ptr<SmartFileReference>;
  using TextFactory = std::function<Pointer(const QString& text)>;
  using FileFactory = std::function<Pointer(const QString& path)>;

  static void SetFactories(TextFactory fromText, FileFactory fromFile);
  // Null for an empty text.
  static Pointer CreateFromText(const QString& text);
  // Null for an empty path.
  static Pointer CreateFromFile(const QString& path);
};

Q_DECLARE_METATYPE(SmartFileReference::Pointer)
