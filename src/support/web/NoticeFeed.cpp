/*
 * Turns the notice feed's reply into a NoticeFeed and keeps comma-separated lists of notice
 * identifiers in the preferences. Read works in stages and returns at the first one that fails, so
 * parsed and hasNotice tell how far it came. A notice without a usable number gets identifier 0,
 * which AddToList refuses, so it is never stored in a list.
 */
#include "support/web/NoticeFeed.h"

#include "core/UniversalExtension.h"
#include "core/XMLData.h"
#include "prefs/CorePreferences.h"
#include "support/web/WebServices.h"

NoticeFeed NoticeFeed::Read(const QString& content) {
  NoticeFeed feed;
  // Refused as the update feed refuses it: a document type declaration never reaches the parser.
  if (!WebText::IsAcceptableFeed(content, kMaximumBytes)) return feed;
  const XMLData document = XMLData::CreateFromString(UniversalExtension::EnsureUTF8EncodingBRV(content), false);
  if (!document.Exists()) return feed;
  feed.parsed = true;
  const XMLData notice(document.GetNode(QStringLiteral("latestnotice")));
  if (!notice.Exists()) return feed;
  feed.hasNotice = true;
  const QList<qint64> number =
      UniversalExtension::SplitIntegerArrayBRV(notice.GetRawString(QStringLiteral("UUID"), QString()).trimmed(), QStringLiteral(","));
  // A "UUID" of "12,7" gives 12, the first number; a list without pieces gives 0.
  feed.identifier = number.isEmpty() ? 0 : number.first();
  feed.message = notice.GetRawString(QStringLiteral("message"), QString());
  return feed;
}

QList<qint64> NoticeFeed::ReadList(const QString& key) {
  return UniversalExtension::SplitIntegerArrayBRV(CorePreferences::GetPrefsStrValue(key), QStringLiteral(","));
}

void NoticeFeed::AddToList(const QString& key, qint64 identifier) {
  // Only positive identifiers name a notice; 0 would hide every notice that lacks one.
  if (identifier <= 0) return;
  QList<qint64> list = ReadList(key);
  if (list.contains(identifier)) return;
  list.append(identifier);
  CorePreferences::SetPrefsValue(key, UniversalExtension::JoinIntegerArrayBRV(list, QStringLiteral(",")));
}
