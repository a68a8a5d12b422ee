#pragma once

#include <QList>
#include <QString>

// The notice feed's reply: the newest notice of the product.
struct NoticeFeed {
  bool parsed = false;     // the content was an XML document
  bool hasNotice = false;  // it held a "latestnotice" element
  qint64 identifier = 0;   // the numeric value of "UUID", truncated
  QString message;         // the notice's HTML

  static constexpr qsizetype kMaximumBytes = 1048576;

  static NoticeFeed Read(const QString& content);
  // A stored list of identifiers ("3,8,12"); a piece without a number reads as 0.
  static QList<qint64> ReadList(const QString& key);
  // Appends the identifier to the stored list unless it is already there.
  static void AddToList(const QString& key, qint64 identifier);
};
