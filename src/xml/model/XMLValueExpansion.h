#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// An attribute value with its entity references expanded, as both document forms answer it:
// the value's parts (text, references) go in one by one; an entity's replacement text is
// expanded with a stack of pending texts instead of joining the entities' trees, so the work
// is bounded by the characters produced and a reference loop is cut by the depth bound. The
// answer is cut at limit characters.
class XMLValueExpansion {
 public:
  struct Entity {
    const char* content = nullptr;  // NUL-terminated; null: no such entity, or no text
    bool predefined = false;
  };
  using Lookup = std::function<Entity(const QByteArray& name)>;

  XMLValueExpansion(qsizetype limit, Lookup lookup, const std::function<bool()>& cancelled);

  bool Full() const { return mOut.size() >= mByteLimit; }
  // A text part: its characters are taken as they are (an '&' in it is a character).
  void Text(const char* text, qsizetype length);
  // A reference part of the value.
  void Reference(const QByteArray& name);
  QString Value() const;

 private:
  void Expand(const char* text, int depth);

  qsizetype mLimit;
  qsizetype mByteLimit;
  Lookup mLookup;
  const std::function<bool()>& mCancelled;
  QByteArray mOut;
  long mSteps = 0;
};
