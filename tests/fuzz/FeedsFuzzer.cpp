// The update and notice feeds: a feed that names a version compares equal to that version
// installed, and reading the same text twice gives the same answer.
#include "FuzzSupport.h"

#include "support/web/NoticeFeed.h"
#include "support/web/UpdateFeed.h"

namespace {

constexpr const char* kName = "feeds";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  const UpdateFeed feed = UpdateFeed::Read(text, QStringLiteral("1.0.0"));
  using O = UpdateFeed::Outcome;
  if (feed.outcome == O::UpToDate || feed.outcome == O::NewerInstalled || feed.outcome == O::UpdateAvailable) {
    FUZZ_CHECK(!feed.version.trimmed().isEmpty(), kName, QStringLiteral("a decision without a version"));
    const UpdateFeed same = UpdateFeed::Read(text, feed.version);
    FUZZ_CHECK(same.outcome == O::UpToDate, kName, QStringLiteral("a version is not up to date with itself: ") + feed.version);
  }
  const NoticeFeed notice = NoticeFeed::Read(text);
  const NoticeFeed again = NoticeFeed::Read(text);
  FUZZ_CHECK(notice.parsed == again.parsed && notice.hasNotice == again.hasNotice &&
                 notice.identifier == again.identifier && notice.message == again.message,
             kName, QStringLiteral("the notice feed reads differently twice"));
  FUZZ_CHECK(!notice.hasNotice || notice.parsed, kName, QStringLiteral("a notice from a feed that did not parse"));
  return 0;
}
