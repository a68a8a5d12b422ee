#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "core/Color.h"
#include "core/SmartFileReference.h"
#include "core/XMLNode.h"

// Typed read-only questions about one node of a parsed XML document. Paths are queries run
// with the wrapped node as context; the first match counts. An XMLData over no node is
// empty: every getter answers its default.
class XMLData {
 public:
  explicit XMLData(const XMLNode& node = XMLNode());
  virtual ~XMLData() = default;

  virtual QString GetRawString(const QString& path, const QString& fallback) const;
  virtual qint64 GetInteger(const QString& path, qint64 fallback) const;
  virtual double GetDouble(const QString& path, double fallback) const;
  virtual bool GetBoolean(const QString& path, bool fallback) const;
  // Percent-decoded. With rawBytes the decoded bytes come back one character per byte
  // (Latin-1); otherwise they are read as text (EnsureUTF8EncodingBRV).
  virtual QString GetURLDecodedString(const QString& path, const QString& fallback,
                                      bool rawBytes = false) const;
  // The percent-decoded bytes themselves.
  virtual QByteArray GetURLDecodedBytes(const QString& path, const QByteArray& fallback) const;
  virtual XMLNode GetNode(const QString& path) const;
  virtual Color GetColor(const QString& path, const Color& fallback) const;
  virtual bool Exists() const;
  // The resolved file path of a stored reference; "" when no reference can be made or it
  // resolves to nothing.
  virtual QString GetFile(const QString& path, const QString& fallback) const;
  virtual QStringList GetArray(const QString& path, const QString& elementName, bool decode,
                               bool rawBytes) const;
  // The value read as seconds since 1970-01-01 00:00:00 UTC, in the system's zone.
  virtual QDateTime GetDate(const QString& path, const QDateTime& fallback) const;
  virtual QString ToString() const;
  virtual bool HasValue(const QString& path) const;
  virtual QStringList GetRawStrings(const QString& path) const;
  virtual QString GetAttribute(const QString& name, const QString& fallback) const;
  virtual QString GetElementName() const;
  virtual QString GetHTMLDecodedString(const QString& path, const QString& fallback) const;
  virtual XMLData GetXMLData(const QString& path) const;
  virtual SmartFileReference::Pointer GetSmartFile(const QString& path,
                                                   const SmartFileReference::Pointer& fallback) const;

  // Never fail: a text or file that does not parse gives an empty XMLData and one message,
  // shown (showErrors) or logged.
  static XMLData CreateFromString(const QString& text, bool showErrors);
  static XMLData CreateFromFile(const QString& path, bool showErrors);

 private:
  QString GetVariable(const QString& path, bool& found) const;

  XMLNode private_node;
};
