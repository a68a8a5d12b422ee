#pragma once

#include <QString>

// The running distribution as os-release names it: what the web services send as the system's
// name and version, and what a download's requirement is compared with.
namespace SystemRelease {

struct Info {
  QString name;     // NAME, e.g. "Debian GNU/Linux"; "Linux" when none is given
  QString version;  // VERSION_ID, e.g. "12"; empty when none is given
};

// Reads the first of /etc/os-release and /usr/lib/os-release (or the given file).
Info Read(const QString& file = QString());
// The values of one os-release text.
Info Parse(const QByteArray& text);

// The running system, read once.
const Info& Current();

}  // namespace SystemRelease
