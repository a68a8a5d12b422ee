#include "core/Transcoding.h"

#include <cerrno>
#include <iconv.h>

namespace Transcoding {

namespace {

const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

iconv_t Open(const QString& from, const QString& to) {
  if (from.contains(u'/') || to.contains(u'/') || from.isEmpty() || to.isEmpty()) return kNone;
  return iconv_open(to.toLatin1().constData(), from.toLatin1().constData());
}

}  // namespace

bool IsUTF8Name(const QString& encoding) {
  return encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0 ||
         encoding.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0;
}

bool IsKnown(const QString& from, const QString& to) {
  iconv_t cd = Open(from, to);
  if (cd == kNone) return false;
  iconv_close(cd);
  return true;
}

bool Convert(const QByteArray& data, const QString& from, const QString& to, QByteArray& out, Options options) {
  out.clear();
  iconv_t cd = Open(from, to);
  if (cd == kNone) return false;
  out.resize(data.size() * 4 / 3 + 16);
  char* in = const_cast<char*>(data.constData());
  size_t inLeft = static_cast<size_t>(data.size());
  size_t written = 0;
  bool ok = true;
  bool flushing = false;
  for (;;) {
    char* dst = out.data() + written;
    size_t outLeft = static_cast<size_t>(out.size()) - written;
    const size_t r = flushing ? iconv(cd, nullptr, nullptr, &dst, &outLeft) : iconv(cd, &in, &inLeft, &dst, &outLeft);
    written = static_cast<size_t>(dst - out.data());
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) {
        out.resize(out.size() * 2 + 16);
        continue;
      }
      ok = false;  // EILSEQ or EINVAL: no form in the target, or invalid in the source
      break;
    }
    // glibc counts characters converted in an implementation-defined way as irreversible.
    if (r > 0 && !flushing && options.irreversible == Irreversible::Refused) {
      ok = false;
      break;
    }
    if (flushing || !options.flush) break;
    flushing = true;
  }
  iconv_close(cd);
  out.resize(static_cast<qsizetype>(written));
  return ok;
}

}  // namespace Transcoding
