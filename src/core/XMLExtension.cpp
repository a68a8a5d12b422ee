/*
 * Converts a Dictionary to XML and back by recursion over its values. WriteEntry creates one
 * element per value and labels it with a datatype attribute, and ParseNode picks the conversion
 * from that attribute. Strings, file references and picture bytes are percent-encoded on the way
 * out and decoded on the way in, so a new datatype needs matching branches in both functions. Both
 * count depth and throw once it passes UniversalExtension::kMaximumNesting. Entries directly under
 * the root start at depth 1, while the single-node entry points start at 0.
 */
#include "core/XMLExtension.h"

#include <QDateTime>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "core/Color.h"
#include "core/Dictionary.h"
#include "core/ExtensionDate.h"
#include "core/GlobalHelpers.h"
#include "core/NestingTooDeepException.h"
#include "core/NilObjectException.h"
#include "core/UnsupportedOperationException.h"
#include "core/NumericText.h"
#include "core/PictureCodec.h"
#include "core/SmartFileReference.h"
#include "core/UniversalExtension.h"
#include "core/XMLData.h"
#include "core/XMLDocument.h"
#include "core/XMLException.h"

namespace {

[[noreturn]] void TooDeep() { throw NestingTooDeepException(UniversalExtension::kMaximumNesting); }

// Percent-encoding works on the UTF-8 form and yields plain ASCII, so fromLatin1 loses nothing: "a
// b&c" becomes "a%20b%26c".
QString UrlEncoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }
QString UrlEncodedBytes(const QByteArray& bytes) { return QString::fromLatin1(bytes.toPercentEncoding()); }
QByteArray UrlDecodedBytes(const QString& text) { return QByteArray::fromPercentEncoding(text.toUtf8()); }

// Appends the elements only when the variant holds exactly QList<T>. An empty list of that type
// still returns true, which ends the caller's chain of attempts; a mismatch leaves `out`
// untouched.
template <typename T>
bool CopyTyped(const QVariant& value, QVariantList& out) {
  if (value.metaType() != QMetaType::fromType<QList<T>>()) return false;
  for (const T& element : value.value<QList<T>>()) out.append(QVariant::fromValue(element));
  return true;
}

void AppendText(XMLNode& element, const QString& text) {
  element.AppendChild(XMLDocument::CreateTextNode(element.OwnerDocument(), text));
}

// Looks at the first child alone. An element without children gives a null node, whose type
// matches neither case, and so an empty string.
QString ElementText(const XMLNode& element) {
  const XMLNode first = element.FirstChild();
  const auto type = first.NodeType();
  return type == XMLNode::Type::Text || type == XMLNode::Type::CData ? first.Value() : QString();
}

// Declared early because WriteDictionary and WriteEntry call each other.
void WriteEntry(XMLNode parent, const QString& key, const QVariant& value, int depth);

void WriteDictionary(XMLNode& element, const Dictionary& dictionary, int depth) {
  for (qsizetype i = 0; i < dictionary.Count(); ++i) {
    WriteEntry(element, dictionary.Key(i), dictionary.ValueAt(i), depth + 1);
  }
}

// Adds one element for the value under `parent`, or nothing for a Nil value. Containers recurse
// and return early; the scalar branches only choose `datatype` and `content`, which are written at
// the end.
void WriteEntry(XMLNode parent, const QString& key, const QVariant& value, int depth) {
  if (depth > UniversalExtension::kMaximumNesting) TooDeep();
  // A skipped array element leaves a hole in the numbering: 1, Nil, 3 is written as array_0 and
  // array_2, and reads back as two elements.
  if (!value.isValid()) return;
  // A variant that holds a null object counts as Nil.
  if (value.metaType().flags().testFlag(QMetaType::PointerToQObject) && !value.value<QObject*>()) return;
  if (value.metaType().id() == QMetaType::QDateTime && !value.toDateTime().isValid()) return;
  if (value.metaType() == QMetaType::fromType<SmartFileReference::Pointer>() &&
      !value.value<SmartFileReference::Pointer>()) {
    return;
  }
  const XMLNode document = parent.OwnerDocument();
  if (document.IsNull()) return;
  // Sanitizing covers blanks and leading digits only, so CreateElement still throws for a key such
  // as "a<b".
  XMLNode element = XMLDocument::CreateElement(document, XMLExtension::SanitizeXMLKeyBRV(key));
  // Linked before it is filled, so the document already owns the element if writing its value
  // throws.
  parent.AppendChild(element);

  if (UniversalExtension::IsArray(value)) {
    element.SetAttribute(QStringLiteral("datatype"), QStringLiteral("Array"));
    // Typed lists are first turned into variants, so each element passes through the same type
    // choice as a dictionary value.
    const QVariantList elements = XMLExtension::VariantArrayFromAnyArray(value);
    for (qsizetype i = 0; i < elements.size(); ++i) {
      WriteEntry(element, QStringLiteral("array_") + QString::number(i), elements.at(i), depth + 1);
    }
    return;
  }

  const QMetaType type = value.metaType();
  QString datatype;
  QString content;
  switch (type.id()) {
    case QMetaType::Bool:
      datatype = QStringLiteral("Boolean");
      content = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
      break;
    case QMetaType::QDateTime: {
      const QDateTime date = value.toDateTime();
      datatype = QStringLiteral("ISO8601TimeStampBRV");
      content = ExtensionDate::ISO8601TimeStampBRV(date);
      break;
    }
    case QMetaType::Double:
      datatype = QStringLiteral("Double");
      content = UniversalExtension::Double2StrBRV(value.toDouble(), false, -1);
      break;
    case QMetaType::Float:
      datatype = QStringLiteral("Single");
      // Nine significant digits are enough to restore any finite float exactly; 0.1f is written as
      // 0.100000001.
      content = QString::number(value.toFloat(), 'g', 9);
      break;
    case QMetaType::Int:
    case QMetaType::LongLong:
      datatype = QStringLiteral("Integer");
      content = QString::number(value.toLongLong());
      break;
    case QMetaType::QString:
      datatype = QStringLiteral("String");
      content = UrlEncoded(value.toString());
      break;
    default:
      // These types are compared by metatype because they have no built-in id to switch on. The
      // tests must precede the general class test below, which catches every id from
      // QMetaType::User upwards and raises.
      if (type == QMetaType::fromType<Color>()) {
        datatype = QStringLiteral("Color");
        content = value.value<Color>().ToText();
      } else if (type == QMetaType::fromType<Dictionary>()) {
        element.SetAttribute(QStringLiteral("datatype"), QStringLiteral("Dictionary"));
        // The current depth is passed as it stands, since WriteDictionary adds the level for its
        // entries.
        WriteDictionary(element, value.value<Dictionary>(), depth);
        return;
      } else if (type == QMetaType::fromType<SmartFileReference::Pointer>()) {
        const auto reference = value.value<SmartFileReference::Pointer>();
        datatype = QStringLiteral("SmartFolderItemBRV");
        content = UrlEncoded(reference->GetXML());
      } else if (type.id() == QMetaType::QUrl) {
        const QUrl url = value.toUrl();
        const auto reference =
            url.isLocalFile() ? SmartFileReference::CreateFromFile(url.toLocalFile()) : nullptr;
        if (!reference) {
          // Unlike an invalid variant, which writes nothing, a URL without a file reference keeps
          // its element. Reading it back gives the key with a Nil value.
          element.SetAttribute(QStringLiteral("datatype"), QStringLiteral("Nil"));
          return;
        }
        datatype = QStringLiteral("SmartFolderItemBRV");
        content = UrlEncoded(reference->GetXML());
      } else if (PictureCodec::IsPicture(value)) {
        const QByteArray png = PictureCodec::ToPNG(value);
        if (png.isEmpty()) {
          GlobalMethods::RaiseNewException(
              QStringLiteral("UnsupportedObjectAsString in ToXMLStringBRV_ProcessDataType"));
        }
        datatype = QStringLiteral("PNGPicture");
        content = UrlEncodedBytes(png);
      } else if (type.flags().testFlag(QMetaType::IsGadget) ||
                 type.flags().testFlag(QMetaType::PointerToQObject) ||
                 type.flags().testFlag(QMetaType::IsPointer) || type.id() >= QMetaType::User ||
                 type.id() == QMetaType::QByteArray) {
        // An object of a class the format has no type for.
        GlobalMethods::RaiseNewException(
            QStringLiteral("UnsupportedObjectAsString in ToXMLStringBRV_ProcessDataType"));
      } else {
        // Remaining built-in types fall back to their text. An unsigned 5, for instance, is
        // written as "5" and comes back as a string.
        datatype = QStringLiteral("UnsupportedAsString");
        content = UrlEncoded(value.toString());
      }
      break;
  }
  element.SetAttribute(QStringLiteral("datatype"), datatype);
  AppendText(element, content);
}

// Rebuilds a value from its element. Datatype names match without regard to case, and some names
// accepted here, such as "Null" or "SQLDateTime", are ones WriteEntry does not produce.
QVariant ParseNode(const XMLNode& element, int depth) {
  if (element.IsNull()) return QVariant();
  if (depth > UniversalExtension::kMaximumNesting) TooDeep();
  const QString datatype = element.GetAttribute(QStringLiteral("datatype"));
  const QString text = ElementText(element);
  auto is = [&datatype](const char* name) {
    return datatype.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
  };
  if (is("Nil") || is("Null")) return QVariant();
  if (is("Boolean")) return GlobalMethods::CBool(text);
  if (is("Color")) {
    Color color;
    // Unreadable colour text gives a default Color rather than Nil, so the value keeps its type.
    if (!Color::FromText(text, color)) color = Color();
    return QVariant::fromValue(color);
  }
  if (is("SQLDateTime") || is("GMTTimeStampBRV") || is("ISO8601TimeStampBRV")) {
    const QDateTime date = ExtensionDate::ParseTimeStampBRV(text);
    return date.isValid() ? QVariant(date) : QVariant();
  }
  if (is("Double")) return NumericText::Val(text);
  if (is("Single")) return float(NumericText::Val(text));
  if (is("Integer")) return NumericText::Val(text);
  if (is("String") || is("UnsupportedObjectAsString") || is("UnsupportedAsString")) {
    return UniversalExtension::EnsureUTF8EncodingBRV(UrlDecodedBytes(text));
  }
  if (is("SmartFolderItemBRV")) {
    const auto reference =
        SmartFileReference::CreateFromText(QString::fromUtf8(UrlDecodedBytes(text)));
    return reference ? QVariant::fromValue(reference) : QVariant();
  }
  if (is("Picture") || is("PNGPicture")) return PictureCodec::FromBytes(UrlDecodedBytes(text));
  if (is("Dictionary")) {
    Dictionary dictionary;
    for (const XMLNode& child : element.Children()) {
      // Skips the whitespace and comments that an indented document has between its elements.
      if (child.NodeType() != XMLNode::Type::Element) continue;
      // The key is the element's name as written; sanitizing is not undone, so "my key" comes back
      // as "my_rkey".
      dictionary.SetValue(child.Name(), ParseNode(child, depth + 1));
    }
    return QVariant::fromValue(dictionary);
  }
  if (is("Array")) {
    // Pairs each value with the number in its element name, so the order of the array comes from
    // the names and not from the position in the document.
    std::vector<std::pair<qint64, QVariant>> items;
    for (const XMLNode& child : element.Children()) {
      if (child.NodeType() != XMLNode::Type::Element) continue;
      const QString name = child.Name();
      qint64 index = 0;
      // The number runs from the first "array_" to the next one or to the end of the name:
      // "array_10" gives 10 and "array_2array_7" gives 2. A name without the prefix counts as 0.
      const qsizetype at = name.indexOf(QLatin1String("array_"));
      if (at >= 0) {
        const qsizetype from = at + 6;
        const qsizetype next = name.indexOf(QLatin1String("array_"), from);
        const double number = NumericText::Val(name.mid(from, next < 0 ? -1 : next - from));
        // Converting a double outside the range of qint64 is undefined, so infinities and NaN
        // become 0 and the rest is clamped to ±9e18, just inside that range.
        index = std::isfinite(number) ? qint64(std::clamp(std::trunc(number), -9e18, 9e18)) : 0;
      }
      items.emplace_back(index, ParseNode(child, depth + 1));
    }
    // Sorting by number puts array_10 after array_9, and stability keeps document order among
    // equal numbers. The numbers are then dropped, so holes close up.
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QVariantList list;
    list.reserve(qsizetype(items.size()));
    for (auto& item : items) list.append(item.second);
    return list;
  }
  // A missing or unknown datatype gives the text as it stands, without percent-decoding.
  return text;
}

}  // namespace

namespace XMLExtension {

QString AsXMLStringBRV(const QVariant& dictionary) {
  if (!dictionary.isValid()) return QString();
  if (!Dictionary::IsDictionary(dictionary)) {
    throw UnsupportedOperationException(QStringLiteral("AsXMLStringBRV needs a Dictionary."));
  }
  return AsXMLStringBRV(dictionary.value<Dictionary>());
}

QString AsXMLStringBRV(const Dictionary& dictionary) {
  XMLNode document = XMLDocument::Create();
  XMLNode root = XMLDocument::CreateElement(document, QStringLiteral("root"));
  document.AppendChild(root);
  root.SetAttribute(QStringLiteral("datatype"), QStringLiteral("Dictionary"));
  for (qsizetype i = 0; i < dictionary.Count(); ++i) {
    WriteEntry(root, dictionary.Key(i), dictionary.ValueAt(i), 1);
  }
  return XMLDocument::ToString(document);
}

std::optional<Dictionary> AsDictionaryFromXMLStringBRV(const QString& text) {
  // An XML declaration must be the very first thing in a document, so leading blanks go before
  // parsing.
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  const XMLData data = XMLData::CreateFromString(trimmed, false);
  if (!data.Exists()) return std::nullopt;
  const XMLNode root = data.GetNode(QString());
  Dictionary dictionary;
  // The root's own name and datatype are not checked; its child elements become the entries. A
  // root without any gives an empty Dictionary, which differs from nullopt.
  for (const XMLNode& child : root.Children()) {
    if (child.NodeType() != XMLNode::Type::Element) continue;
    dictionary.SetValue(child.Name(), ParseNode(child, 1));
  }
  return dictionary;
}

void ToXMLStringBRV_ProcessDataType(XMLNode parent, const QString& key, const QVariant& value) {
  WriteEntry(parent, key, value, 0);
}

QVariant FromXMLBRV_ParseNode(const XMLNode& element) { return ParseNode(element, 0); }

// Examples: "my key" gives "my_rkey", "3d" gives "_3d" and a blank key gives "_".
QString SanitizeXMLKeyBRV(const QString& key) {
  QString name = key.trimmed();
  if (name.isEmpty()) return QStringLiteral("_");
  name.replace(u' ', QLatin1String("_r"));
  if (NumericText::IsNumeric(name) || name.at(0).isDigit()) name.prepend(u'_');
  return name;
}

QVariantList VariantArrayFromAnyArray(const QVariant& value) {
  QVariantList out;
  if (!UniversalExtension::IsArray(value)) return out;
  // Stops at the first type that matches. A QVariantList needs no conversion and is returned
  // directly below; any other array type yields an empty list.
  if (CopyTyped<bool>(value, out) || CopyTyped<Color>(value, out) ||
      CopyTyped<QDateTime>(value, out) || CopyTyped<double>(value, out) ||
      CopyTyped<float>(value, out) || CopyTyped<int>(value, out) ||
      CopyTyped<qint64>(value, out) || CopyTyped<QString>(value, out) ||
      CopyTyped<Dictionary>(value, out)) {
    return out;
  }
  if (value.metaType() == QMetaType::fromType<QVariantList>()) return value.toList();
  return out;
}

// Writes no datatype attribute, so ParseNode would return this text undecoded even when
// `urlEncode` is set.
void SetString(XMLNode parent, const QString& name, const QString& text, bool urlEncode) {
  const XMLNode document = parent.OwnerDocument();
  if (document.IsNull()) throw NilObjectException(QStringLiteral("SetString needs a document."));
  XMLNode element = XMLDocument::CreateElement(document, name);
  XMLNode textNode = XMLDocument::CreateTextNode(document, urlEncode ? UrlEncoded(text) : text);
  element.AppendChild(textNode);
  parent.AppendChild(element);
}

}  // namespace XMLExtension
