#include "platform/PreferenceFileFormat.h"

#include <QDateTime>
#include <QTimeZone>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <limits>
#include <vector>

namespace {

bool IsIntegerType(int id) {
  switch (id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
      return true;
    default:
      return false;
  }
}

QString DateText(const QDateTime& date) {
  const QDateTime utc = date.toUTC();
  const int ms = utc.time().msec();
  return utc.toString(ms ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")
                         : QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

QDateTime ParseDateText(const QString& text) {
  QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!date.isValid()) return {};
  return date.toUTC();
}

QString RealText(double value) {
  if (std::isnan(value)) return QStringLiteral("nan");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("+infinity") : QStringLiteral("-infinity");
  return QString::number(value, 'g', 17);
}

bool ParseReal(const QString& text, double& value) {
  const QString t = text.trimmed().toLower();
  if (t == QLatin1String("nan")) {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  if (t == QLatin1String("+infinity") || t == QLatin1String("infinity") || t == QLatin1String("inf") ||
      t == QLatin1String("+inf")) {
    value = std::numeric_limits<double>::infinity();
    return true;
  }
  if (t == QLatin1String("-infinity") || t == QLatin1String("-inf")) {
    value = -std::numeric_limits<double>::infinity();
    return true;
  }
  bool ok = false;
  value = t.toDouble(&ok);
  return ok;
}

// Texts that XML cannot carry unchanged (carriage returns are normalised away, control
// characters and lone surrogates are not characters of XML) are written as Base64 of their
// UTF-16 code units, so every QString reads back exactly.
const QString kEncodingAttribute = QStringLiteral("encoding");
const QString kUtf16Base64 = QStringLiteral("utf16-base64");
const QString kUnixMilliseconds = QStringLiteral("unix-ms");

bool NeedsEncoding(const QString& text) {
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = text.at(i).unicode();
    if (c < 0x20 && c != u'\t' && c != u'\n') return true;
    if (c == 0xFFFE || c == 0xFFFF) return true;
    if (QChar::isHighSurrogate(c)) {
      if (i + 1 >= n || !QChar::isLowSurrogate(text.at(i + 1).unicode())) return true;
      ++i;
    } else if (QChar::isLowSurrogate(c)) {
      return true;
    }
  }
  return false;
}

void WriteText(QXmlStreamWriter& xml, const QString& element, const QString& text) {
  if (!NeedsEncoding(text)) {
    xml.writeTextElement(element, text);
    return;
  }
  QByteArray units;
  units.reserve(text.size() * 2);
  for (QChar c : text) {
    units.append(char(c.unicode() & 0xFF));
    units.append(char(c.unicode() >> 8));
  }
  xml.writeStartElement(element);
  xml.writeAttribute(kEncodingAttribute, kUtf16Base64);
  xml.writeCharacters(QString::fromLatin1(units.toBase64()));
  xml.writeEndElement();
}

// Reads the text of the current element, decoding the Base64 form; false when it is damaged.
bool ReadText(QXmlStreamReader& xml, QString& text) {
  const bool encoded = xml.attributes().value(kEncodingAttribute) == kUtf16Base64;
  const QString body = xml.readElementText();
  if (!encoded) {
    text = body;
    return true;
  }
  auto decoded = QByteArray::fromBase64Encoding(body.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.size() % 2 != 0) return false;
  const QByteArray& units = decoded.decoded;
  text.resize(units.size() / 2);
  for (qsizetype i = 0; i < text.size(); ++i)
    text[i] = QChar(char16_t(quint8(units.at(2 * i)) | (quint8(units.at(2 * i + 1)) << 8)));
  return true;
}

// Writing walks the tree with an explicit stack so depth is bounded by the limit, not the C stack.
struct WriteFrame {
  QVariant container;
  qsizetype next = 0;
};

void WriteScalar(QXmlStreamWriter& xml, const QVariant& value) {
  switch (value.metaType().id()) {
    case QMetaType::Bool:
      xml.writeEmptyElement(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
      break;
    case QMetaType::LongLong:
      xml.writeTextElement(QStringLiteral("integer"), QString::number(value.toLongLong()));
      break;
    case QMetaType::Double:
      xml.writeTextElement(QStringLiteral("real"), RealText(value.toDouble()));
      break;
    case QMetaType::QString:
      WriteText(xml, QStringLiteral("string"), value.toString());
      break;
    case QMetaType::QDateTime: {
      const QDateTime date = value.toDateTime();
      const int year = date.toUTC().date().year();
      if (year >= 1 && year <= 9999) {
        xml.writeTextElement(QStringLiteral("date"), DateText(date));
      } else {
        // The text form holds four-digit years only; other instants go as milliseconds.
        xml.writeStartElement(QStringLiteral("date"));
        xml.writeAttribute(kEncodingAttribute, kUnixMilliseconds);
        xml.writeCharacters(QString::number(date.toMSecsSinceEpoch()));
        xml.writeEndElement();
      }
      break;
    }
    case QMetaType::QByteArray:
      xml.writeTextElement(QStringLiteral("data"), QString::fromLatin1(value.toByteArray().toBase64()));
      break;
    default:
      break;
  }
}

bool IsContainer(const QVariant& value) {
  return Dictionary::IsDictionary(value) || value.metaType().id() == QMetaType::QVariantList;
}

// One level of Normalize: containers keep their members as they are, so the writer can walk
// them with its own bounded stack.
QVariant Shallow(const QVariant& value) {
  const int id = value.metaType().id();
  if (Dictionary::IsDictionary(value) || id == QMetaType::QVariantList) return value;
  if (id == QMetaType::QVariantMap) {
    const QVariantMap map = value.toMap();
    Dictionary out;
    for (auto it = map.cbegin(); it != map.cend(); ++it) out.SetValue(it.key(), it.value());
    return out.ToVariant();
  }
  if (id == QMetaType::QStringList) return QVariant(value.toList());
  return PreferenceFileFormat::Normalize(value);
}

}  // namespace

namespace PreferenceFileFormat {

QVariant Normalize(const QVariant& value) {
  struct Local {
    bool tooDeep = false;
    QVariant Run(const QVariant& value, int depth) {
      if (depth > kMaximumDepth) {
        tooDeep = true;
        return {};
      }
      const int id = value.metaType().id();
      if (id == QMetaType::Bool || id == QMetaType::LongLong || id == QMetaType::Double ||
          id == QMetaType::QString || id == QMetaType::QByteArray)
        return value;
      if (IsIntegerType(id)) return QVariant(value.toLongLong());
      if (id == QMetaType::ULongLong) {
        const qulonglong u = value.toULongLong();
        if (u > qulonglong(std::numeric_limits<qint64>::max())) return QVariant(double(u));
        return QVariant(qint64(u));
      }
      if (id == QMetaType::Float) return QVariant(double(value.toFloat()));
      if (id == QMetaType::QDateTime) return value.toDateTime().isValid() ? value : QVariant();
      if (Dictionary::IsDictionary(value)) {
        const Dictionary source = value.value<Dictionary>();
        Dictionary out;
        for (qsizetype i = 0; i < source.Count(); ++i) {
          const QVariant member = Run(source.ValueAt(i), depth + 1);
          if (member.isValid()) out.SetValue(source.Key(i), member);
        }
        return out.ToVariant();
      }
      if (id == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        Dictionary out;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
          const QVariant member = Run(it.value(), depth + 1);
          if (member.isValid()) out.SetValue(it.key(), member);
        }
        return out.ToVariant();
      }
      if (id == QMetaType::QVariantList || id == QMetaType::QStringList) {
        const QVariantList list = value.toList();
        QVariantList out;
        for (const QVariant& item : list) {
          const QVariant member = Run(item, depth + 1);
          if (member.isValid()) out.append(member);
        }
        return out;
      }
      return {};
    }
  };
  Local local;
  QVariant out = local.Run(value, 0);
  if (local.tooDeep) return {};
  return out;
}

bool Write(const Dictionary& root, QByteArray& text, QString& message) {
  text.clear();
  QXmlStreamWriter xml(&text);
  xml.setAutoFormatting(true);
  xml.setAutoFormattingIndent(1);
  xml.writeStartDocument();
  xml.writeStartElement(QStringLiteral("plist"));
  xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));

  std::vector<WriteFrame> stack;
  stack.push_back({root.ToVariant(), 0});
  xml.writeStartElement(QStringLiteral("dict"));
  while (!stack.empty()) {
    WriteFrame& frame = stack.back();
    const bool isDict = Dictionary::IsDictionary(frame.container);
    QVariant child;
    bool done = false;
    if (isDict) {
      const Dictionary* dict = static_cast<const Dictionary*>(frame.container.constData());
      if (frame.next >= dict->Count()) {
        done = true;
      } else {
        WriteText(xml, QStringLiteral("key"), dict->Key(frame.next));
        child = dict->ValueAt(frame.next);
      }
    } else {
      const QVariantList* list = static_cast<const QVariantList*>(frame.container.constData());
      if (frame.next >= list->size()) {
        done = true;
      } else {
        child = list->at(frame.next);
      }
    }
    if (done) {
      xml.writeEndElement();
      stack.pop_back();
      continue;
    }
    ++frame.next;
    const QVariant value = Shallow(child);
    if (IsContainer(value)) {
      if (int(stack.size()) >= kMaximumDepth) {
        message = QStringLiteral("The preferences are nested too deeply to be stored.");
        text.clear();
        return false;
      }
      xml.writeStartElement(Dictionary::IsDictionary(value) ? QStringLiteral("dict")
                                                            : QStringLiteral("array"));
      stack.push_back({value, 0});
    } else if (value.isValid()) {
      WriteScalar(xml, value);
    } else {
      message = QStringLiteral("A preference value of this kind cannot be stored.");
      text.clear();
      return false;
    }
  }
  xml.writeEndElement();  // plist
  xml.writeEndDocument();
  return true;
}

bool Read(const QByteArray& text, Dictionary& root, QString& message) {
  root.Clear();
  QXmlStreamReader xml(text);
  // The file never needs entities; refusing them keeps expansion out of the picture.
  struct Frame {
    bool isDict = false;
    Dictionary dict;
    QVariantList list;
    QString pendingKey;
    bool hasKey = false;
  };
  std::vector<Frame> stack;
  bool sawPlist = false;
  bool sawRoot = false;

  auto fail = [&](const QString& why) {
    message = why;
    root.Clear();
    return false;
  };
  // Places a finished value into the innermost container.
  auto place = [&](const QVariant& value) -> bool {
    if (stack.empty()) return false;
    Frame& top = stack.back();
    if (top.isDict) {
      if (!top.hasKey) return false;
      top.dict.SetValue(top.pendingKey, value);
      top.hasKey = false;
    } else {
      top.list.append(value);
    }
    return true;
  };

  while (!xml.atEnd()) {
    const auto token = xml.readNext();
    if (token == QXmlStreamReader::DTD) {
      if (!xml.entityDeclarations().isEmpty())
        return fail(QStringLiteral("The preference file declares entities."));
      continue;
    }
    if (token == QXmlStreamReader::EntityReference)
      return fail(QStringLiteral("The preference file uses entities."));
    if (token == QXmlStreamReader::StartElement) {
      const QString name = xml.name().toString();
      if (!sawPlist) {
        if (name != QLatin1String("plist")) return fail(QStringLiteral("The preference file is not a property list."));
        sawPlist = true;
        continue;
      }
      if (stack.empty() && sawRoot) return fail(QStringLiteral("The preference file has more than one root."));
      if (stack.empty() && name != QLatin1String("dict"))
        return fail(QStringLiteral("The preference file does not hold a dictionary."));
      if (name == QLatin1String("dict") || name == QLatin1String("array")) {
        if (int(stack.size()) >= kMaximumDepth)
          return fail(QStringLiteral("The preference file is nested too deeply."));
        if (!stack.empty() && stack.back().isDict && !stack.back().hasKey)
          return fail(QStringLiteral("A value in the preference file has no key."));
        Frame frame;
        frame.isDict = name == QLatin1String("dict");
        stack.push_back(std::move(frame));
        sawRoot = true;
        continue;
      }
      if (stack.empty()) return fail(QStringLiteral("The preference file does not hold a dictionary."));
      if (name == QLatin1String("key")) {
        Frame& top = stack.back();
        if (!top.isDict || top.hasKey) return fail(QStringLiteral("A key in the preference file is misplaced."));
        const bool read = ReadText(xml, top.pendingKey);
        if (xml.hasError()) break;
        if (!read) return fail(QStringLiteral("A key in the preference file cannot be read."));
        top.hasKey = true;
        continue;
      }
      QVariant value;
      if (name == QLatin1String("true") || name == QLatin1String("false")) {
        value = QVariant(name == QLatin1String("true"));
        xml.skipCurrentElement();
      } else if (name == QLatin1String("string")) {
        QString text;
        const bool read = ReadText(xml, text);
        if (xml.hasError()) break;
        if (!read) return fail(QStringLiteral("A text in the preference file cannot be read."));
        value = text;
      } else {
        const bool asMilliseconds = xml.attributes().value(kEncodingAttribute) == kUnixMilliseconds;
        const QString body = xml.readElementText();
        if (xml.hasError()) break;
        if (name == QLatin1String("date") && asMilliseconds) {
          bool ok = false;
          const qint64 ms = body.trimmed().toLongLong(&ok);
          const QDateTime date = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
          if (!ok || !date.isValid()) return fail(QStringLiteral("A date in the preference file cannot be read."));
          value = date;
        } else if (name == QLatin1String("integer")) {
          bool ok = false;
          const qint64 n = body.trimmed().toLongLong(&ok);
          if (!ok) return fail(QStringLiteral("An integer in the preference file cannot be read."));
          value = QVariant(n);
        } else if (name == QLatin1String("real")) {
          double d = 0;
          if (!ParseReal(body, d)) return fail(QStringLiteral("A number in the preference file cannot be read."));
          value = QVariant(d);
        } else if (name == QLatin1String("date")) {
          const QDateTime date = ParseDateText(body.trimmed());
          if (!date.isValid()) return fail(QStringLiteral("A date in the preference file cannot be read."));
          value = date;
        } else if (name == QLatin1String("data")) {
          QByteArray compact = body.toLatin1();
          compact.replace(' ', "").replace('\n', "").replace('\t', "").replace('\r', "");
          auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
          if (!decoded) return fail(QStringLiteral("Data in the preference file cannot be read."));
          value = *decoded;
        } else {
          return fail(QStringLiteral("The preference file holds an unknown element."));
        }
      }
      if (!place(value)) return fail(QStringLiteral("A value in the preference file has no key."));
      continue;
    }
    if (token == QXmlStreamReader::EndElement) {
      const QString name = xml.name().toString();
      if (name == QLatin1String("dict") || name == QLatin1String("array")) {
        Frame done = std::move(stack.back());
        stack.pop_back();
        if (done.isDict && done.hasKey) return fail(QStringLiteral("A key in the preference file has no value."));
        const QVariant value = done.isDict ? done.dict.ToVariant() : QVariant(done.list);
        if (stack.empty()) {
          root = done.dict;
        } else if (!place(value)) {
          return fail(QStringLiteral("A value in the preference file has no key."));
        }
      }
    }
  }
  if (xml.hasError()) return fail(QStringLiteral("The preference file is not well-formed XML: ") + xml.errorString());
  if (!sawRoot || !stack.empty()) return fail(QStringLiteral("The preference file does not hold a dictionary."));
  return true;
}

}  // namespace PreferenceFileFormat
