/*
 * Collects an attribute value as UTF-8 in a buffer bounded in bytes, then answers it cut to mLimit
 * UTF-16 units. Plain text and predefined entities are appended as they are, while other entities'
 * content is walked by Expand with a stack of its own, so that nested references use no call
 * stack.
 */
#include "xml/model/XMLValueExpansion.h"

#include "core/DocumentText.h"

#include <algorithm>
#include <cstring>

// A UTF-16 unit needs at most three UTF-8 bytes, so the byte limit always covers more than limit
// units: 100 gives 404 bytes. A character split at the byte limit thus lies past Value's cut.
// cancelled is held by reference and must outlive this object.
XMLValueExpansion::XMLValueExpansion(qsizetype limit, Lookup lookup, const std::function<bool()>& cancelled)
    : mLimit(limit), mByteLimit(limit * 4 + 4), mLookup(std::move(lookup)), mCancelled(cancelled) {}

void XMLValueExpansion::Text(const char* text, qsizetype length) {
  if (Full()) return;
  mOut.append(text, std::min<qsizetype>(length, mByteLimit - mOut.size()));
}

void XMLValueExpansion::Reference(const QByteArray& name) {
  if (Full()) return;
  const Entity entity = mLookup(name);
  if (entity.content && entity.predefined)
    mOut.append(entity.content);
  else if (entity.content)
    Expand(entity.content, 1);
}

void XMLValueExpansion::Expand(const char* text, int depth) {
  constexpr int kMaxDepth = 40;
  struct Pending {
    const char* at;
    int depth;
  };
  QList<Pending> stack;
  stack.append({text, depth});
  while (!stack.isEmpty() && !Full()) {
    Pending& top = stack.last();
    if (!top.at || !*top.at) {
      stack.removeLast();
      continue;
    }
    // Empty entities referenced many times over produce nothing but still cost steps.
    if (++mSteps > 16 * mByteLimit) return;
    if ((mSteps & 0xFFFF) == 0 && mCancelled && mCancelled()) return;
    if (*top.at != '&') {
      const char* start = top.at;
      while (*top.at && *top.at != '&' && mOut.size() + (top.at - start) < mByteLimit) ++top.at;
      mOut.append(start, top.at - start);
      continue;
    }
    const char* semicolon = std::strchr(top.at, ';');
    if (!semicolon) {
      mOut.append('&');
      ++top.at;
      continue;
    }
    const QByteArray name(top.at + 1, semicolon - top.at - 1);
    const int level = top.depth;
    // Moved on before the append below, which may reallocate the stack and leave top dangling;
    // level is copied for the same reason.
    top.at = semicolon + 1;
    if (name.startsWith('#')) {
      bool ok = false;
      const uint code = name.startsWith("#x") ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
      if (ok && code <= 0x10FFFF) mOut.append(QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1).toUtf8());
      continue;
    }
    const Entity entity = mLookup(name);
    if (!entity.content || level >= kMaxDepth) continue;
    stack.append({entity.content, level + 1});
  }
}

QString XMLValueExpansion::Value() const {
  QString value = DocumentText::FromUtf8(mOut);
  // A surrogate pair is not split: the cut falls one unit earlier instead.
  if (value.size() > mLimit) value = value.left(value.at(mLimit - 1).isHighSurrogate() ? mLimit - 1 : mLimit);
  return value;
}
