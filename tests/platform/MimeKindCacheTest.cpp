#include <QMimeDatabase>
#include <gtest/gtest.h>

#include "platform/MimeKindCache.h"

// The cache answers by suffix, so it must keep the answers of names that share a last suffix
// but not their type apart, and give what the database itself gives.
TEST(MimeKindCache, AnswersAsTheDatabaseByNameAlone) {
  MimeKindCache::Clear();
  const QMimeDatabase database;
  for (const char* name : {"a.txt", "b.tar.gz", "c.gz", "d.TXT", "e.json", "Makefile"}) {
    const QString text = QString::fromLatin1(name);
    const QList<QMimeType> types = database.mimeTypesForFileName(text);
    const QString expected = types.isEmpty() ? QString() : types.first().comment();
    for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(MimeKindCache::KindOf(text, false).Description, expected) << name;
  }
  EXPECT_NE(MimeKindCache::KindOf(QStringLiteral("x.tar.gz"), false).Description,
            MimeKindCache::KindOf(QStringLiteral("y.gz"), false).Description);
  EXPECT_EQ(MimeKindCache::KindOf(QStringLiteral("a.txt"), false).IconName, QStringLiteral("text-plain"));
  EXPECT_EQ(MimeKindCache::KindOf(QStringLiteral("a.txt"), true).Description,
            database.mimeTypeForName(QStringLiteral("inode/directory")).comment());
  EXPECT_TRUE(MimeKindCache::KindOf(QStringLiteral("unknown.zzqq9"), false).Description.isEmpty());
}
