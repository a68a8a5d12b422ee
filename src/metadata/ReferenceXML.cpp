#include <QXmlStreamReader>

#include "files/SmartFolderItemBRV.h"
#include "metadata/AsyncFileMetadata.h"
#include "metadata/MetadataInternal.h"

namespace AsyncFileMetadata {
namespace {

const char* const kFields[] = {"path", "url_path", "shell_path", "rel_data", "mac_bookmark_data", "backup_file_name"};

// The root's attributes and, per child element name, the text of its first match's first child
// (absent when that match is empty). Anything deeper than the root's children is ignored.
struct RootFields {
  QHash<QString, QString> Attributes;
  QHash<QString, std::optional<QString>> Children;
};

bool ReadRoot(const QString& text, RootFields& fields) {
  QXmlStreamReader reader(text);
  int depth = 0;
  bool sawRoot = false;
  QString current;         // the root's child being read
  bool awaiting = false;   // its first child is still to come (first match of the name only)
  bool inText = false;
  QString run;
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) return false;
    if (inText && token != QXmlStreamReader::Characters) {
      fields.Children.insert(current, run);
      inText = awaiting = false;
      run.clear();
    }
    switch (token) {
      case QXmlStreamReader::StartElement:
        ++depth;
        if (depth == 1) {
          sawRoot = true;
          for (const QXmlStreamAttribute& attribute : reader.attributes())
            fields.Attributes.insert(attribute.qualifiedName().toString(), attribute.value().toString());
        } else if (depth == 2) {
          current = reader.qualifiedName().toString();
          awaiting = !fields.Children.contains(current);
          if (awaiting) fields.Children.insert(current, std::nullopt);
        } else if (depth == 3 && awaiting) {
          // An element as the first child: its whole text (this reads through its end tag).
          fields.Children.insert(current, reader.readElementText(QXmlStreamReader::IncludeChildElements));
          awaiting = false;
          --depth;
        }
        break;
      case QXmlStreamReader::Characters:
        if (depth == 2 && awaiting) {
          inText = true;
          run += reader.text();
        }
        break;
      case QXmlStreamReader::EndElement:
        if (depth == 2) awaiting = false;
        --depth;
        break;
      default:
        break;
    }
  }
  return !reader.hasError() && sawRoot;
}

QByteArray Decoded(const QString& value) { return QByteArray::fromPercentEncoding(value.toUtf8()); }

QByteArray Field(const RootFields& fields, const char* name) {
  const QString key = QString::fromLatin1(name);
  const auto child = fields.Children.constFind(key);
  if (child != fields.Children.constEnd() && child->has_value()) return Decoded(**child);
  return Decoded(fields.Attributes.value(key));
}

bool RefusedDeclaration(const QString& text) {
  return text.contains(QLatin1String("<!DOCTYPE"), Qt::CaseInsensitive) ||
         text.contains(QLatin1String("<!ENTITY"), Qt::CaseInsensitive);
}

}  // namespace

std::shared_ptr<SmartFolderItemBRV> SmartFromXML(const QString& text) {
  auto reference = std::make_shared<SmartFolderItemBRV>();
  if (text.isEmpty()) return reference;
  // Refused before any parser sees the text, also inside comments or values.
  if (RefusedDeclaration(text)) return reference;
  RootFields fields;
  if (!ReadRoot(text, fields)) {
    if (text.startsWith(QLatin1Char('/')) && !Internal::HasNul(text)) reference->LocatePath = text;
    return reference;
  }
  reference->LocatePath = QString::fromUtf8(Field(fields, kFields[0]));
  reference->LocateURLPath = QString::fromUtf8(Field(fields, kFields[1]));
  reference->LocateShellPath = QString::fromUtf8(Field(fields, kFields[2]));
  reference->LocateRelativeData = Field(fields, kFields[3]);
  reference->LocateMacBookmarkData = Field(fields, kFields[4]);
  reference->BackupFileName = QString::fromUtf8(Field(fields, kFields[5]));
  return reference;
}

namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// One element appended to out. The value is percent-coded as the stored reference's own writer
// codes it (QByteArray::toPercentEncoding: unreserved characters stay, the rest as %XX), written
// straight into the text; that coding leaves no markup character raw, and any other would be
// escaped here.
void AppendField(QString& out, QLatin1String name, const QByteArray& value) {
  static const char kDigits[] = "0123456789ABCDEF";
  out += QLatin1Char('<');
  out += name;
  out += QLatin1Char('>');
  const qsizetype start = out.size();
  out.resize(start + 3 * value.size());
  QChar* at = out.data() + start;
  for (const char raw : value) {
    const auto c = static_cast<unsigned char>(raw);
    if (Unreserved(c)) {
      *at++ = QLatin1Char(raw);
    } else {
      *at++ = QLatin1Char('%');
      *at++ = QLatin1Char(kDigits[c >> 4]);
      *at++ = QLatin1Char(kDigits[c & 15]);
    }
  }
  out.resize(at - out.constData());
  out += QLatin1String("</");
  out += name;
  out += QLatin1Char('>');
}

}  // namespace

QString LocatorFieldXML(const QString& name, const QByteArray& value, bool isText) {
  Q_UNUSED(isText);  // text arrives as UTF-8 bytes already
  QString out;
  const QByteArray latin = name.toLatin1();
  AppendField(out, QLatin1String(latin), value);
  return out;
}

QString XMLForSmart(const SmartFolderItemBRV* reference) {
  if (!reference) return {};
  QString text;
  text.reserve(256 + 3 * (reference->LocatePath.size() * 3 + reference->LocateMacBookmarkData.size()));
  text += QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?><root>");
  AppendField(text, QLatin1String("path"), reference->LocatePath.toUtf8());
  AppendField(text, QLatin1String("url_path"), reference->LocateURLPath.toUtf8());
  AppendField(text, QLatin1String("shell_path"), reference->LocateShellPath.toUtf8());
  AppendField(text, QLatin1String("rel_data"), reference->LocateRelativeData);
  AppendField(text, QLatin1String("mac_bookmark_data"), reference->LocateMacBookmarkData);
  AppendField(text, QLatin1String("backup_file_name"), reference->BackupFileName.toUtf8());
  text += QLatin1String("</root>");
  return text;
}

}  // namespace AsyncFileMetadata
