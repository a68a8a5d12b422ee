/*
 * Gathers the facts a system report is built from: kernel names, memory figures, network
 * interfaces and the texts that identify the user or the computer. System() makes its system calls
 * once and keeps the results in the struct, while ReadFile and ListFolder go to the disk on each
 * call and put root before the path. System() calls ReadFile itself while root is still empty, so
 * that read reaches the real /etc.
 */
#include "platform/SystemReportSources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <malloc.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Two hex digits per byte: bytes 0, 26 and 255 give "00:1a:ff". sll_addr holds eight bytes, so a
// larger sll_halen is cut there, and a length of zero gives empty text.
QString HardwareAddress(const sockaddr_ll* link) {
  QStringList parts;
  for (int i = 0; i < link->sll_halen && i < 8; ++i) parts << QStringLiteral("%1").arg(link->sll_addr[i], 2, 16, QLatin1Char('0'));
  return parts.join(QLatin1Char(':'));
}

QString Numeric(const sockaddr* address) {
  // For any other address family the zeroed buffer stays as it is and the result is empty text.
  char text[INET6_ADDRSTRLEN] = {};
  if (address->sa_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  } else if (address->sa_family == AF_INET6) {
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
  }
  return QString::fromLatin1(text);
}

// Interfaces in the system's order, with their addresses, link address and first IPv4 mask.
QList<SystemReportSources::Interface> SystemInterfaces() {
  QList<SystemReportSources::Interface> list;
  ifaddrs* all = nullptr;
  if (::getifaddrs(&all) != 0) return list;
  for (const ifaddrs* entry = all; entry; entry = entry->ifa_next) {
    const QString name = QString::fromLocal8Bit(entry->ifa_name);
    qsizetype index = 0;
    while (index < list.size() && list[index].name != name) ++index;
    // getifaddrs returns an entry per address, so a name can come up several times; an interface
    // with one IPv4 and one IPv6 entry becomes one item with two addresses. Appending before the
    // null check below keeps interfaces that have no address.
    if (index == list.size()) list.append({name, {}, {}, {}});
    SystemReportSources::Interface& item = list[index];
    if (!entry->ifa_addr) continue;
    const int family = entry->ifa_addr->sa_family;
    if (family == AF_PACKET) {
      item.hardwareAddress = HardwareAddress(reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr));
    } else if (family == AF_INET || family == AF_INET6) {
      item.addresses << Numeric(entry->ifa_addr);
      if (family == AF_INET && item.subnetMask.isEmpty() && entry->ifa_netmask) item.subnetMask = Numeric(entry->ifa_netmask);
    }
  }
  ::freeifaddrs(all);
  return list;
}

}  // namespace

QByteArray SystemReportSources::ReadFile(const QString& path, qint64 limit) const {
  // Not blocking, regular files only: a FIFO in place of a file must not hang the worker.
  // (System files are often links, e.g. /etc/os-release.)
  const int fd = ::open(QFile::encodeName(root + path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat info {};
  QByteArray bytes;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    char buffer[65536];
    // Reads until end of file because /proc files commonly report a size of 0. The last block may
    // overshoot: with a limit of 256, a 1000-byte file is read whole and left() cuts it to 256. A
    // read error keeps the bytes already collected.
    while (bytes.size() < limit) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      bytes.append(buffer, qsizetype(got));
    }
  }
  ::close(fd);
  return bytes.left(qsizetype(limit));
}

QStringList SystemReportSources::ListFolder(const QString& path) const {
  // QDir::System also lists sockets, devices and dangling links, which are left out otherwise.
  return QDir(root + path).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

SystemReportSources SystemReportSources::System() {
  SystemReportSources sources;
  sources.home = QDir::homePath();
  sources.executable = QCoreApplication::applicationFilePath();
  sources.userLibrary = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  sources.now = QDateTime::currentDateTime();
  sources.versionText = QCoreApplication::applicationVersion();

  utsname names {};
  if (::uname(&names) == 0) {
    sources.kernel = {QString::fromLocal8Bit(names.sysname), QString::fromLocal8Bit(names.release),
                      QString::fromLocal8Bit(names.machine)};
    sources.identifying << QString::fromLocal8Bit(names.nodename);
  }
  char host[256] = {};
  // The last byte of the zeroed buffer is never handed over, so a host name that was cut off still
  // ends in zero.
  if (::gethostname(host, sizeof host - 1) == 0) sources.identifying << QString::fromLocal8Bit(host);

  sources.userID = qint64(::getuid());
  if (const passwd* user = ::getpwuid(::getuid())) {
    sources.identifying << QString::fromLocal8Bit(user->pw_name);
    // The real name is the first field of the comment.
    sources.identifying << QString::fromLocal8Bit(user->pw_gecos).section(QLatin1Char(','), 0, 0);
  }
  sources.identifying << qEnvironmentVariable("USER") << qEnvironmentVariable("LOGNAME");
  sources.identifying << QString::fromLatin1(sources.ReadFile(QStringLiteral("/etc/machine-id"), 256)).trimmed();
  // Linux keeps at most 15 bytes of a process name, so "systemreporter-gui" is known as
  // "systemreporter-".
  sources.processName = QFileInfo(sources.executable).fileName().left(15);

  rusage usage {};
  if (::getrusage(RUSAGE_SELF, &usage) == 0) {
    // Linux gives ru_maxrss in kilobytes: 2048 becomes 2097152 bytes.
    sources.maxResidentBytes = double(usage.ru_maxrss) * 1024.0;
    sources.pageIns = double(usage.ru_majflt);
  }
  const struct mallinfo2 heap = ::mallinfo2();
  // Large blocks that malloc maps directly are counted in hblkhd and not in uordblks, so both are
  // added.
  sources.heapBytesInUse = double(heap.uordblks) + double(heap.hblkhd);

  // One system query serves both the report's network section and the values it withholds.
  const QList<Interface> interfaces = SystemInterfaces();
  // The lambda holds a copy of the list, so later calls return the interfaces as they were when
  // System() ran.
  sources.interfaces = [interfaces] { return interfaces; };
  for (const Interface& item : interfaces) {
    for (const QString& address : item.addresses) {
      // Loopback addresses are the same on every machine and identify none.
      if (!address.startsWith(QLatin1String("127.")) && address != QLatin1String("::1")) sources.identifying << address;
    }
    if (!item.hardwareAddress.isEmpty() && item.hardwareAddress != QLatin1String("00:00:00:00:00:00")) {
      sources.identifying << item.hardwareAddress;
    }
  }
  // Unset variables and failed reads leave empty texts, which would match anywhere in a text
  // searched for them. Duplicates are expected too: uname and gethostname normally give the same
  // host name.
  sources.identifying.removeAll(QString());
  sources.identifying.removeDuplicates();
  return sources;
}
