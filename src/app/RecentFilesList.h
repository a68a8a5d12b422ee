#pragma once

#include <QList>
#include <QString>

#include <memory>

class Dictionary;

// The recent-files list: entries of "name", "path", "bookmark" and, for files last shown in
// the data editor, "editor" ("hex" or "plist"); newest first, at most twelve, no two with the
// same path. Stored as compact JSON text.
// The entries are held apart so that the application's header, which most of the shell
// includes, does not need Dictionary.
class RecentFilesList {
 public:
  static constexpr int kLimit = 12;

  RecentFilesList();
  RecentFilesList(const RecentFilesList& other);
  RecentFilesList& operator=(const RecentFilesList& other);
  ~RecentFilesList();

  const QList<Dictionary>& Entries() const { return *mEntries; }
  QList<Dictionary>& Entries() { return *mEntries; }
  bool IsEmpty() const;

  // Puts the file at the head: earlier entries of the same path (compared exactly) go, the
  // list is cut to its first twelve.
  void Remember(const QString& name, const QString& path, const QString& bookmark, const QString& editor);
  void Clear();

  // A JSON array of the entries in order, each object keeping its keys in order; "[]" when empty.
  QString ToJSON() const;
  // Appends the objects of the stored text that have a non-empty "name" and "path", up to
  // twelve, in stored order. False with a message when the text is not JSON; a top level that
  // is not an array loads nothing.
  bool LoadJSON(const QString& text, QString& message);

 private:
  std::unique_ptr<QList<Dictionary>> mEntries;
};
