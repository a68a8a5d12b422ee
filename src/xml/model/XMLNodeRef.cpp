/*
 * Answers the same questions about an XML node in either of two forms: a node number in the
 * compact XMLTree when mTree is set, otherwise a libxml2 node in mDom, for which much of the work
 * goes to XMLDOM. For an attribute's name or value, its compact member picks the form instead.
 * Callers do not see which form they hold, so a change to one branch usually needs its match in
 * the other. Markup writes compact nodes itself, imitating the parser's serializer, and leaves
 * libxml2 nodes to XMLDOM::Markup.
 */
#include "xml/model/XMLNodeRef.h"

#include "core/DocumentText.h"
#include "xml/model/XMLDOM.h"
#include "xml/model/XMLTextEscape.h"

#include <algorithm>
#include <memory>

namespace {

QString FromXml(const xmlChar* text) { return text ? DocumentText::FromUtf8(reinterpret_cast<const char*>(text)) : QString(); }

bool OnlySpace(const char* text, qsizetype length) {
  for (qsizetype i = 0; i < length; ++i)
    if (text[i] != ' ' && text[i] != '\t' && text[i] != '\n' && text[i] != '\r') return false;
  return true;
}

// What the parser's serializer writes for an attribute's value; without a declared encoding, characters past ASCII become
// hexadecimal references.
void EscapeValue(QByteArray& out, const QByteArray& text, bool asReferences) {
  // Unsigned bytes matter here: with a signed char, the bytes from 0x80 up would be negative and
  // pass the ASCII test below.
  const auto* p = reinterpret_cast<const unsigned char*>(text.constData());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char c = *p;
    switch (c) {
      case '<': out += "&lt;"; ++p; continue;
      case '>': out += "&gt;"; ++p; continue;
      case '&': out += "&amp;"; ++p; continue;
      case '"': out += "&quot;"; ++p; continue;
      case '\n': out += "&#10;"; ++p; continue;
      case '\r': out += "&#13;"; ++p; continue;
      case '\t': out += "&#9;"; ++p; continue;
      default: break;
    }
    // Bytes are copied as they are when they are ASCII, when the encoding allows them, or when a
    // single byte is left, which cannot form a sequence.
    if (c < 0x80 || !asReferences || p + 1 >= end) {
      out += static_cast<char>(c);
      ++p;
      continue;
    }
    int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (p + length > end) length = static_cast<int>(end - p);
    // The lead byte gives its low bits and each following byte six more. For é, bytes C3 A9:
    // length is 2, C3 gives 3, and 3 * 64 + 0x29 = 233, written as hexadecimal E9.
    uint value = length == 4 ? c & 0x07 : length == 3 ? c & 0x0F : length == 2 ? c & 0x1F : c;
    for (int i = 1; i < length; ++i) value = (value << 6) | (p[i] & 0x3F);
    out += "&#x" + QByteArray::number(value, 16).toUpper() + ';';
    p += length;
  }
}

// Picks the quote the text does not contain, so nothing needs escaping; only a text with both
// kinds gets its double quotes replaced, in a copy because replace works in place.
void QuotedValue(QByteArray& out, const QByteArray& text) {
  if (!text.contains('"')) {
    out += '"' + text + '"';
  } else if (!text.contains('\'')) {
    out += '\'' + text + '\'';
  } else {
    QByteArray quoted = text;
    out += '"' + quoted.replace("\"", "&quot;") + '"';
  }
}

}  // namespace

// The compact kind's number goes out unchanged, so its values have to agree with those of
// XMLDOM::Kind for callers to treat both forms alike.
int XMLNodeRef::Kind() const {
  if (mTree) return static_cast<int>(mTree->KindOf(mNode));
  return XMLDOM::Kind(mDom);
}

// With no child, the compact form still gives a ref that carries the tree, with kNone as its node,
// so later calls on it keep taking the compact branch.
XMLNodeRef XMLNodeRef::FirstChild() const {
  if (mTree) return XMLNodeRef(mTree, mTree->FirstChild(mNode));
  return XMLNodeRef(XMLDOM::FirstChild(mDom));
}

XMLNodeRef XMLNodeRef::Next() const {
  if (mTree) return XMLNodeRef(mTree, mTree->NextSibling(mNode));
  return XMLNodeRef(mDom ? mDom->next : nullptr);
}

XMLNodeRef XMLNodeRef::ChildAt(qint64 index) const {
  // A negative index gives a null ref of the same form, just as stepping past the last child does.
  if (index < 0) return mTree ? XMLNodeRef(mTree, XMLTree::kNone) : XMLNodeRef();
  if (mTree) {
    quint32 child = mTree->FirstChild(mNode);
    for (qint64 i = 0; child != XMLTree::kNone && i < index; ++i) child = mTree->NextSibling(child);
    return XMLNodeRef(mTree, child);
  }
  XMLNodeRef child = FirstChild();
  for (qint64 i = 0; child && i < index; ++i) child = child.Next();
  return child;
}

QString XMLNodeRef::Name() const {
  if (mTree) return mTree->Name(mNode);
  if (!mDom) return QString();
  // The parser names these kinds ("text", "comment"); the compact tree holds no such name.
  if (mDom->type == XML_TEXT_NODE || mDom->type == XML_CDATA_SECTION_NODE || mDom->type == XML_COMMENT_NODE)
    return QString();
  if (mDom->type == XML_ELEMENT_NODE || mDom->type == XML_ATTRIBUTE_NODE) {
    const QString local = FromXml(mDom->name);
    if (mDom->ns && mDom->ns->prefix) return FromXml(mDom->ns->prefix) + u':' + local;
    return local;
  }
  return FromXml(mDom->name);
}

bool XMLNodeRef::SameName(const XMLNodeRef& other) const {
  // This ref alone picks the branch, so other must be in the same form.
  if (mTree) return mTree->NameId(mNode) == other.mTree->NameId(other.mNode);
  // Equal pointers prove equal names without building strings. Unequal ones prove nothing: two
  // siblings that each declare the same prefix have separate namespace records, so the full names
  // are compared.
  if (mDom->name == other.mDom->name && mDom->ns == other.mDom->ns) return true;
  return XMLDOM::Name(mDom) == XMLDOM::Name(other.mDom);
}

QByteArray XMLNodeRef::Content() const {
  if (mTree) return mTree->TextBytes(mNode);
  if (!mDom || !mDom->content) return QByteArray();
  return QByteArray(reinterpret_cast<const char*>(mDom->content));
}

// Only text nodes can be blank; a CDATA section holding nothing but spaces answers false and so
// stays visible.
bool XMLNodeRef::IsBlankText() const {
  if (mTree) return mTree->KindOf(mNode) == XMLTree::Kind::Text && mTree->IsBlank(mNode);
  if (!mDom || mDom->type != XML_TEXT_NODE) return false;
  return !mDom->content || OnlySpace(reinterpret_cast<const char*>(mDom->content), qstrlen(reinterpret_cast<const char*>(mDom->content)));
}

bool XMLNodeRef::SpacePreserved() const {
  if (mTree) return mTree->IsElement(mNode) && mTree->Preserves(mNode);
  return XMLDOM::SpacePreserved(mDom);
}

// Called on the parent, not the child. The parent is asked at the first blank child only, so
// parentPreserves must not be carried over to another parent.
bool XMLNodeRef::ChildIsVisible(const XMLNodeRef& child, int& parentPreserves) const {
  if (!child.IsBlankText()) return true;
  if (parentPreserves < 0) parentPreserves = SpacePreserved() ? 1 : 0;
  return parentPreserves == 1;
}

std::vector<XMLNodeRef::Attribute> XMLNodeRef::Attributes() const {
  std::vector<Attribute> attributes;
  if (mTree) {
    const quint32 count = mTree->AttributeCount(mNode);
    for (quint32 i = 0; i < count; ++i) {
      const XMLTree::Attribute a = mTree->AttributeAt(mNode, i);
      // The compact tree lists namespace declarations among the attributes, while libxml2 keeps
      // them apart in nsDef. Leaving them out makes both forms list the same attributes.
      if (!XMLTree::IsDeclaration(a)) attributes.push_back({nullptr, a});
    }
  } else if (mDom && mDom->type == XML_ELEMENT_NODE) {
    for (xmlAttrPtr a = mDom->properties; a; a = a->next) attributes.push_back({a, std::nullopt});
  }
  return attributes;
}

// Looks at this element's own declarations, not at its ancestors'. An empty prefix answers false,
// so a default namespace is not reported.
bool XMLNodeRef::DeclaresPrefix(const QByteArray& prefix) const {
  if (prefix.isEmpty()) return false;
  if (mTree) {
    const quint32 count = mTree->AttributeCount(mNode);
    for (quint32 i = 0; i < count; ++i) {
      const XMLTree::Attribute a = mTree->AttributeAt(mNode, i);
      if (XMLTree::IsDeclaration(a) && mTree->AttributeName(a) == prefix) return true;
    }
    return false;
  }
  if (!mDom || mDom->type != XML_ELEMENT_NODE) return false;
  for (xmlNsPtr ns = mDom->nsDef; ns; ns = ns->next)
    if (ns->prefix && prefix == reinterpret_cast<const char*>(ns->prefix)) return true;
  return false;
}

QString XMLNodeRef::AttributeName(const Attribute& attribute) const {
  if (attribute.compact) return mTree->AttributeNameText(*attribute.compact);
  // The cast works because libxml2 lays out xmlAttr and xmlNode alike up to the namespace field,
  // and Name reads only the type, name and namespace of an attribute.
  return XMLNodeRef(reinterpret_cast<xmlNodePtr>(attribute.dom)).Name();
}

QString XMLNodeRef::ReferenceText(qsizetype limit, const std::function<bool()>& cancelled) const {
  // A null compact ref holds no usable node number, so it is stopped here; XMLDOM tests for null
  // itself.
  if (mTree) return IsNull() ? QString() : mTree->ReferenceText(mNode, limit, cancelled);
  return XMLDOM::ReferenceText(mDom, limit, cancelled);
}

QString XMLNodeRef::AttributeValue(const Attribute& attribute, qsizetype limit, const std::function<bool()>& cancelled) const {
  if (!attribute.compact) return XMLDOM::AttributeValue(attribute.dom, limit, cancelled);
  if (XMLTree::HasReferences(*attribute.compact)) return mTree->AttributeValueText(*attribute.compact, limit, cancelled);
  // The same cut as the expansion of a full document's value: bytes first, then characters.
  const qsizetype byteLimit = limit * 4 + 4;
  // A UTF-8 character takes at most four bytes, so the spare ones keep a sequence split by the
  // byte cut beyond limit. With limit 10 the cut is at 44 bytes: three-byte characters give 14
  // whole ones and two stray bytes, and the trim below drops everything after the tenth.
  const QByteArray bytes = mTree->AttributeValue(*attribute.compact);
  QString value = DocumentText::FromUtf8(bytes.left(byteLimit));
  // The cut never separates a surrogate pair: if the tenth unit opens one, nine are kept.
  if (value.size() > limit) value = value.left(value.at(limit - 1).isHighSurrogate() ? limit - 1 : limit);
  return value;
}

void XMLNodeRef::AppendAttributeValue(QString& out, const Attribute& attribute, qsizetype limit,
                                      const std::function<bool()>& cancelled) const {
  if (attribute.compact && !XMLTree::HasReferences(*attribute.compact)) {
    const QByteArray bytes = mTree->AttributeValue(*attribute.compact);
    // Plain ASCII reads the same in Latin-1 and UTF-8, one byte to a character, so the byte count
    // can be held against limit and the text appended without a temporary string.
    if (bytes.size() <= limit && std::none_of(bytes.cbegin(), bytes.cend(), [](char c) { return (c & 0x80) != 0; })) {
      out.append(QLatin1StringView(bytes.constData(), bytes.size()));
      return;
    }
  }
  out.append(AttributeValue(attribute, limit, cancelled));
}

QString XMLNodeRef::Markup() const {
  if (!mTree) return XMLDOM::Markup(mDom);
  if (IsNull()) return QString();
  const bool references = mTree->Encoding().isEmpty();
  QByteArray out;
  // Depth-first with a stack of open elements, closed once their children are out.
  struct Open {
    quint32 node;
    quint32 child;
  };
  // An explicit stack keeps deeply nested documents from using up the call stack.
  std::vector<Open> open;
  quint32 node = mNode;
  const auto write = [&](quint32 n) -> bool {  // answers whether n opened with children to come
    switch (mTree->KindOf(n)) {
      case XMLTree::Kind::Element: {
        const QByteArray name = mTree->NameBytes(n);
        out += '<' + name;
        const quint32 count = mTree->AttributeCount(n);
        for (quint32 i = 0; i < count; ++i) {
          const XMLTree::Attribute a = mTree->AttributeAt(n, i);
          const QByteArray attributeName = mTree->AttributeName(a);
          if (XMLTree::IsDeclaration(a)) {
            // The xml prefix is bound in every document without being declared, so it is not
            // written out.
            if (attributeName == "xml") continue;
            out += attributeName.isEmpty() ? QByteArray(" xmlns=") : " xmlns:" + attributeName + '=';
            QuotedValue(out, mTree->AttributeValue(a));
          } else if (XMLTree::HasReferences(a)) {
            // As the full document keeps such a value: texts and references to entities.
            out += ' ' + attributeName + "=\"";
            // Only the texts between references are escaped. Escaping the whole raw value would
            // turn the '&' of each reference into a character.
            XMLTree::SplitValue(
                mTree->RawAttributeValue(a), [&](const QByteArray& text) { EscapeValue(out, text, references); },
                [&](const QByteArray& name) { out += '&' + name + ';'; });
            out += '"';
          } else {
            out += ' ' + attributeName + "=\"";
            EscapeValue(out, mTree->AttributeValue(a), references);
            out += '"';
          }
        }
        if (mTree->FirstChild(n) == XMLTree::kNone) {
          out += "/>";
          return false;
        }
        out += '>';
        return true;
      }
      case XMLTree::Kind::Text: XMLTextEscape::AppendText(out, mTree->TextBytes(n)); return false;
      case XMLTree::Kind::CDATA: {
        const QByteArray text = mTree->TextBytes(n);
        if (text.isEmpty()) {
          out += "<![CDATA[]]>";
          return false;
        }
        // A section never holds its own end: one that would is written as two.
        qsizetype start = 0;
        // The cut falls between "]]" and ">". For "a]]>b", end moves from 1 to 3, the first
        // section gets "a]]", and start = 3 leaves ">b" for the second.
        for (qsizetype end = 0; end < text.size(); ++end) {
          if (text.at(end) == ']' && end + 2 < text.size() && text.at(end + 1) == ']' && text.at(end + 2) == '>') {
            end += 2;
            out += "<![CDATA[" + text.mid(start, end - start) + "]]>";
            start = end;
          }
        }
        if (start < text.size()) out += "<![CDATA[" + text.mid(start) + "]]>";
        return false;
      }
      case XMLTree::Kind::Comment: out += "<!--" + mTree->TextBytes(n) + "-->"; return false;
      case XMLTree::Kind::EntityReference: out += '&' + mTree->NameBytes(n) + ';'; return false;
      case XMLTree::Kind::Instruction:
        out += "<?" + mTree->NameBytes(n);
        // An instruction without data gets no space after its target.
        if (!mTree->HasNoData(n)) out += ' ' + mTree->TextBytes(n);
        out += "?>";
        return false;
    }
    return false;
  };
  // A node that is no element, or has no children, is complete after this call; the stack stays
  // empty and the loop is skipped.
  if (write(node)) open.push_back({node, mTree->FirstChild(node)});
  while (!open.empty()) {
    Open& top = open.back();
    if (top.child == XMLTree::kNone) {
      out += "</" + mTree->NameBytes(top.node) + '>';
      open.pop_back();
      continue;
    }
    const quint32 child = top.child;
    // Move on to the next sibling before the push: push_back may reallocate the vector and leave
    // top dangling. For an element a holding b and then a text, a's entry already points at the
    // text while b is being written, and a is closed once its child is kNone.
    top.child = mTree->NextSibling(child);
    if (write(child)) open.push_back({child, mTree->FirstChild(child)});
  }
  return QString::fromUtf8(out);
}
