#include "xml/XMLSourceTask.h"

#include "core/DocumentText.h"
#include "core/Transcoding.h"
#include "tree/base/SourceUtf8.h"
#include "xml/model/XMLDOM.h"
#include "xml/XMLExpansionRefused.h"
#include "tree/ContentWorkerRequest.h"

#include <libxml/tree.h>

#include <QLocale>

#include <algorithm>
#include <vector>

// What DETAILS shows of an XML node: its text, markup and attributes, and the document's preview.

namespace {

QString FromXml(const xmlChar* text) { return text ? DocumentText::FromUtf8(reinterpret_cast<const char*>(text)) : QString(); }

// What a copy of an element's content takes of one entity's replacement text at most.
constexpr qsizetype kEntityTextLimit = qsizetype{1} << 24;

}  // namespace

qsizetype XMLSourceTask::ExpansionLimit(qsizetype sourceBytes) {
  return std::max<qsizetype>(10000000, sourceBytes * 10);
}

QString XMLSourceTask::RootText(const XMLNodeRef& node, qsizetype limit, qsizetype expansionLimit) {
  QString text;
  if (!node) return text;
  qsizetype expanded = 0;  // characters the references gave
  // Iterative depth-first walk below the node, with the way back kept on a stack.
  std::vector<XMLNodeRef> stack;
  XMLNodeRef current = node.FirstChild();
  while (current) {
    if (IsCancelled()) break;
    const int kind = current.Kind();
    if (kind == 3 || kind == 4) {
      text += DocumentText::FromUtf8(current.Content());
      if (limit >= 0 && text.size() > limit) break;
    } else if (kind == 5) {
      // A reference to an internal entity reads as its replacement text, as the document's
      // reader sees it (its declaration is not walked as a branch of the tree). A few bytes
      // may refer to an entity thousands of times: what they add is bounded in all.
      const qsizetype room = expansionLimit >= 0 ? expansionLimit - expanded : kEntityTextLimit;
      const QString part = current.ReferenceText(
          limit >= 0 ? std::max<qsizetype>(limit - text.size(), 0) + 1 : room + (expansionLimit >= 0 ? 1 : 0),
          [this] { return IsCancelled(); });
      if (limit < 0 && expansionLimit >= 0 && part.size() > room && !IsCancelled())
        throw XMLExpansionRefused(
            QStringLiteral("The content was not copied.\nIts entity references would expand it to more than %1 characters.")
                .arg(QLocale(QLocale::English).toString(static_cast<qlonglong>(expansionLimit))));
      expanded += part.size();
      text += part;
      if (limit >= 0 && text.size() > limit) break;
    }
    if (XMLNodeRef first = current.FirstChild()) {
      stack.push_back(current);
      current = first;
      continue;
    }
    current = current.Next();
    while (!current && !stack.empty()) {
      current = stack.back().Next();
      stack.pop_back();
    }
  }
  return text;
}

void XMLSourceTask::PrepareXMLDetails(const XMLNodeRef& node, ContentWork::DetailsPurpose purpose, bool markup,
                                             XMLNodeDetails& details, const QString& documentText, bool nodeInfo,
                                             qsizetype sourceBytes) {
  if (!node || IsCancelled()) return;
  const bool display = purpose == ContentWork::DetailsPurpose::Display;
  QString text;
  const int kind = node.Kind();
  if (!documentText.isEmpty())
    text = documentText;
  else if (markup)
    text = node.Markup();
  else if (kind == 1)
    // A display is cut at the preview's length: the rest of a large element's text is not made.
    text = display ? RootText(node, kPreviewLimit + 2) : RootText(node, -1, ExpansionLimit(sourceBytes));
  else if (kind == 3 || kind == 4 || kind == 7 || kind == 8)
    text = node.Dom() ? FromXml(node.Dom()->content) : DocumentText::FromUtf8(node.Content());
  else if (kind == 2)
    text = XMLDOM::AttributeValue(reinterpret_cast<xmlAttrPtr>(node.Dom()), kPreviewLimit);
  if (display && documentText.isEmpty())
    text = CutPreview(text, markup ? QStringLiteral("Copy XML") : QStringLiteral("Copy Content"));
  details.text = text;
  if (display && nodeInfo) {
    const auto cancelled = [this] { return IsCancelled(); };
    QList<XMLNodeDetails::Attribute> attributes;
    // A long value shows cut with a note, and comes whole for Copy: all the whole values
    // together within the bound of what entity references may add.
    const qsizetype bound = ExpansionLimit(sourceBytes);
    qsizetype room = bound;
    for (const XMLNodeRef::Attribute& a : node.Attributes()) {
      if (IsCancelled()) return;
      XMLNodeDetails::Attribute attribute{node.AttributeName(a), node.AttributeValue(a, kPreviewLimit + 1, cancelled), {}};
      if (attribute.value.size() > kPreviewLimit) {
        QString whole = node.AttributeValue(a, room + 1, cancelled);
        if (IsCancelled()) return;
        if (whole.size() <= room) {
          room -= whole.size();
          attribute.whole = std::move(whole);
          attribute.value = CutPreview(attribute.value, QStringLiteral("Copy"));
        } else {
          attribute.value = DocumentText::LeftWhole(attribute.value, kPreviewLimit) +
                            QStringLiteral("\n\nPreview shortened. The whole value is more than %1 characters and cannot be copied.")
                                .arg(QLocale(QLocale::English).toString(static_cast<qlonglong>(room)));
        }
      }
      attributes.append(std::move(attribute));
    }
    details.attributes = attributes;
  }
}

QString XMLSourceTask::XMLDocumentPreview(const XMLDocumentHandle& document, const QByteArray& bytes) {
  const QString copyXML = QStringLiteral("Copy XML");
  QByteArray mark;
  if (Transcoding::IsUTF8Name(SourceEncoding(bytes, document.Encoding(), mark))) {
    const char* data = bytes.constData() + mark.size();
    const size_t length = static_cast<size_t>(bytes.size() - mark.size());
    if (SourceUtf8::Valid(data, length)) {
      // Four bytes per character at most: this head holds the whole preview.
      const size_t head = std::min<size_t>(length, static_cast<size_t>(kPreviewLimit) * 4 + 16);
      const QString text = QString::fromUtf8(data, static_cast<qsizetype>(head));
      if (head == length || text.size() > kPreviewLimit) return CutPreview(text, copyXML);
    }
  }
  return CutPreview(XMLDocumentSource(document, bytes), copyXML);
}
