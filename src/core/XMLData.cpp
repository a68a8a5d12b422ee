/*
 * Reads typed values out of a parsed XML tree, starting from one wrapped node. The two Create
 * functions parse a text or file and wrap its first node, reporting a failed parse. Most getters
 * then ask GetVariable for the first match's text and convert it, answering the caller's fallback
 * when there is none. GetNode instead hands back the matched node itself, which GetArray and
 * GetXMLData build on.
 */
#include "core/XMLData.h"

#include <QFile>
#include <QFileInfo>

#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cmath>

#include "core/CharacterReferences.h"
#include "core/CoreAlert.h"
#include "core/CoreLog.h"
#include "core/GlobalHelpers.h"
#include "core/NumericText.h"
#include "core/UniversalExtension.h"
#include "core/XMLDocument.h"

namespace {

// The value of a node the way the getters read it; false when the node holds none.
bool NodeValue(const XMLNode& node, QString& value) {
  // An element's value is its first child's value alone, so <a>x<b/>y</a> reads as "x". An element
  // without children, such as <a/>, holds no value and leads the getters to their fallback. An
  // attribute counts as holding a value even when that value is empty.
  switch (node.NodeType()) {
    case XMLNode::Type::Attribute:
      value = node.Value();
      return true;
    case XMLNode::Type::Element:
      if (node.ChildCount() == 0) return false;
      value = node.FirstChild().Value();
      return true;
    default:
      return false;
  }
}

void Report(const QString& message, bool showErrors) {
  if (showErrors) {
    CoreAlert::Show(message);
  } else {
    CoreLog::Write(message);
  }
}

// The document's first node; a document type declaration is not taken as one.
XMLNode FirstNodeChild(const XMLNode& document) {
  // For <!DOCTYPE a><a/> this passes over the declaration and returns the element a. A null node
  // comes back when nothing else is there.
  for (const XMLNode& child : document.Children()) {
    if (child.Raw()->type != XML_DTD_NODE) return child;
  }
  return XMLNode();
}

}  // namespace

XMLData::XMLData(const XMLNode& node) : private_node(node) {}

// Only the first match is examined: if it holds no value, found stays false even when a later
// match has one. The text is empty whenever found is false, so callers must test found to tell a
// missing value from an empty one.
QString XMLData::GetVariable(const QString& path, bool& found) const {
  found = false;
  if (private_node.IsNull()) return QString();
  const QList<XMLNode> nodes = private_node.XQL(path);
  if (nodes.isEmpty()) return QString();
  QString value;
  found = NodeValue(nodes.first(), value);
  return found ? value : QString();
}

QString XMLData::GetRawString(const QString& path, const QString& fallback) const {
  bool found = false;
  const QString value = GetVariable(path, found);
  return found ? value : fallback;
}

qint64 XMLData::GetInteger(const QString& path, qint64 fallback) const {
  bool found = false;
  const QString value = GetVariable(path, found);
  if (!found) return fallback;
  // The fallback covers only a missing value; a text that was found goes through Val, whatever it
  // says.
  const double number = NumericText::Val(value);
  if (std::isnan(number)) return 0;
  // The literal rounds to 2^63 as a double, one more than qint64 can hold. Comparing with >=
  // therefore keeps that value away from the cast below, which would be undefined for it.
  if (number >= 9223372036854775807.0) return std::numeric_limits<qint64>::max();
  if (number <= -9223372036854775808.0) return std::numeric_limits<qint64>::min();
  // Cuts toward zero: 2.7 gives 2 and -2.7 gives -2.
  return qint64(std::trunc(number));
}

double XMLData::GetDouble(const QString& path, double fallback) const {
  bool found = false;
  const QString value = GetVariable(path, found);
  return found ? NumericText::Val(value) : fallback;
}

bool XMLData::GetBoolean(const QString& path, bool fallback) const {
  bool found = false;
  const QString value = GetVariable(path, found);
  return found ? GlobalMethods::CBool(value) : fallback;
}

QString XMLData::GetURLDecodedString(const QString& path, const QString& fallback,
                                     bool rawBytes) const {
  bool found = false;
  const QString value = GetVariable(path, found);
  if (!found) return fallback;
  // For "%C3%A9" the raw form has two characters, U+00C3 and U+00A9, while the text form below
  // reads the same bytes as UTF-8 and gives the single character U+00E9.
  if (rawBytes) return QString::fromLatin1(QByteArray::fromPercentEncoding(value.toUtf8()));
  return UniversalExtension::DecodingFromURLBRV(value);
}

QByteArray XMLData::GetURLDecodedBytes(const QString& path, const QByteArray& fallback) const {
  bool found = false;
  const QString value = GetVariable(path, found);
  // Zero bytes survive here, whereas the text reading in GetURLDecodedString removes them.
  return found ? QByteArray::fromPercentEncoding(value.toUtf8()) : fallback;
}

XMLNode XMLData::GetNode(const QString& path) const {
  if (private_node.IsNull()) return {};
  // An empty path means the wrapped node itself, so GetArray with an empty path lists this node's
  // own children.
  if (path.isEmpty()) return private_node;
  const QList<XMLNode> nodes = private_node.XQL(path);
  return nodes.isEmpty() ? XMLNode() : nodes.first();
}

Color XMLData::GetColor(const QString& path, const Color& fallback) const {
  bool found = false;
  const QString value = GetVariable(path, found);
  if (!found) return fallback;
  Color color;
  // Parsing goes into a local color, so a text that is no color yields the fallback untouched.
  return Color::FromText(value, color) ? color : fallback;
}

bool XMLData::Exists() const { return !private_node.IsNull(); }

QString XMLData::GetFile(const QString& path, const QString& fallback) const {
  bool found = false;
  const QString value = GetVariable(path, found);
  if (!found) return fallback;
  const auto reference = SmartFileReference::CreateFromText(
      QString::fromUtf8(QByteArray::fromPercentEncoding(value.toUtf8())));
  // The fallback is for a missing value only; a value that was found but makes no reference gives
  // an empty string instead.
  return reference ? reference->GetFile() : QString();
}

QStringList XMLData::GetArray(const QString& path, const QString& elementName, bool decode,
                              bool rawBytes) const {
  QStringList out;
  const XMLNode node = GetNode(path);
  if (node.IsNull()) return out;
  for (const XMLNode& child : node.Children()) {
    // Only direct child elements count, and their names match in any letter case; text and
    // comments between them are passed over.
    if (child.NodeType() != XMLNode::Type::Element ||
        child.Name().compare(elementName, Qt::CaseInsensitive) != 0) {
      continue;
    }
    // A matching element without children still adds an empty string, so the list keeps one entry
    // per matching element.
    QString item = child.ChildCount() > 0 ? child.FirstChild().Value() : QString();
    if (decode) {
      item = rawBytes ? QString::fromLatin1(QByteArray::fromPercentEncoding(item.toUtf8()))
                      : UniversalExtension::DecodingFromURLBRV(item);
    }
    out.append(item);
  }
  return out;
}

QDateTime XMLData::GetDate(const QString& path, const QDateTime& fallback) const {
  bool found = false;
  const QString value = GetVariable(path, found);
  if (!found) return fallback;
  // Floor moves to the earlier millisecond on both sides of 1970: 1.5 seconds gives 1500, and
  // -0.0005 seconds gives -1.
  const double msecs = std::floor(NumericText::Val(value) * 1000.0);
  // NaN and infinity fail the first test. The bound of 8.0e18 lies below 2^63, about 9.22e18, so
  // the cast to qint64 always fits.
  if (!std::isfinite(msecs) || std::abs(msecs) > 8.0e18) return fallback;
  return QDateTime::fromMSecsSinceEpoch(qint64(msecs), Qt::LocalTime);
}

QString XMLData::ToString() const { return private_node.ToString(); }

bool XMLData::HasValue(const QString& path) const {
  if (private_node.IsNull()) return false;
  // Asks only whether something matches. For a matched <a/> this is true although GetRawString
  // would answer its fallback.
  return !private_node.XQL(path).isEmpty();
}

QStringList XMLData::GetRawStrings(const QString& path) const {
  QStringList out;
  if (private_node.IsNull()) return out;
  for (const XMLNode& node : private_node.XQL(path)) {
    QString value;
    // Matches without a value are left out, so the list can be shorter than the number of matches
    // and positions need not correspond.
    if (NodeValue(node, value)) out.append(value);
  }
  return out;
}

QString XMLData::GetAttribute(const QString& name, const QString& fallback) const {
  // Reads the wrapped node directly, without a query. An empty attribute is treated like a missing
  // one here, unlike an attribute reached through a path.
  const QString value = private_node.GetAttribute(name);
  return value.isEmpty() ? fallback : value;
}

QString XMLData::GetElementName() const { return private_node.Name(); }

QString XMLData::GetHTMLDecodedString(const QString& path, const QString& fallback) const {
  bool found = false;
  const QString value = GetVariable(path, found);
  return found ? UniversalExtension::EnsureUTF8EncodingBRV(CharacterReferences::Decode(value, CharacterReferences::Names::ExactCase)) : fallback;
}

// A path without a match gives an empty XMLData rather than an error, so lookups can be chained:
// GetXMLData("a").GetInteger("b", 5) answers 5 when a is missing.
XMLData XMLData::GetXMLData(const QString& path) const { return XMLData(GetNode(path)); }

SmartFileReference::Pointer XMLData::GetSmartFile(
    const QString& path, const SmartFileReference::Pointer& fallback) const {
  bool found = false;
  const QString value = GetVariable(path, found);
  if (!found) return fallback;
  // Can be null when the text makes no reference, even if the fallback is not null, so callers
  // need to test the result.
  return SmartFileReference::CreateFromText(
      QString::fromUtf8(QByteArray::fromPercentEncoding(value.toUtf8())));
}

XMLData XMLData::CreateFromString(const QString& text, bool showErrors) {
  // Empty text counts as nothing to read and produces no message.
  if (text.isEmpty()) return XMLData();
  int errorCode = 0;
  const XMLNode document = XMLDocument::ParseText(text, errorCode);
  if (document.IsNull()) {
    Report(QStringLiteral("The string could not be parsed as XML.\n\nDefaults will be used if "
                          "applicable.\n\nError Code: ") +
               QString::number(errorCode),
           showErrors);
    return XMLData();
  }
  return XMLData(FirstNodeChild(document));
}

XMLData XMLData::CreateFromFile(const QString& path, bool showErrors) {
  // A missing file is silent as well; only a path that exists but cannot be read or parsed is
  // reported.
  if (path.isEmpty() || !QFileInfo::exists(path)) return XMLData();
  const QFileInfo info(path);
  int errorCode = 0;
  XMLNode document;
  // Only regular files are read: a FIFO or device would block or never end.
  QFile file(path);
  // isFile must come first: the short circuit keeps open from being called on a FIFO, device or
  // directory.
  if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
    errorCode = XML_IO_EACCES;
  } else {
    document = XMLDocument::ParseBytes(file.readAll(), errorCode);
    // readAll returns what it got before a failure, and such a partial text might still parse. The
    // error is therefore checked afterwards and the document dropped, so that incomplete data is
    // not used.
    if (file.error() != QFileDevice::NoError) {
      document = XMLNode();
      errorCode = XML_IO_EIO;
    }
  }
  if (document.IsNull()) {
    Report(QStringLiteral("The file \"") + info.fileName() +
               QStringLiteral("\" could not be read.\n\nThe current user may not have permissions "
                              "to read this file, or the XML syntax could be invalid. Defaults "
                              "will be used if applicable.\n\nError Code:") +
               QString::number(errorCode),
           showErrors);
    return XMLData();
  }
  return XMLData(FirstNodeChild(document));
}
