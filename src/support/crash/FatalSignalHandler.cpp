/*
 * Writes a crash file from inside a fatal signal handler and then lets the signal end the process.
 * Install does the preparation that may allocate: it makes the folder, formats the header, fills
 * the module table, loads the unwinder and only then sets the handler. Handler reads those
 * globals, formats each line in a Line on its stack and writes it at once, so the lines already
 * written remain if a later step fails.
 */
#include "support/crash/FatalSignalHandler.h"

#include "platform/SystemCrashReports.h"
#include "prefs/ApplicationIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace FatalSignalHandler {

namespace {

constexpr int kMaxModules = 512;
constexpr int kNameBytes = 96;
constexpr int kMaxFrames = 128;

// An address belongs to the module when start <= address < end; base is the load address that is
// subtracted to give the printed offset.
struct Module {
  uintptr_t start;
  uintptr_t end;
  uintptr_t base;
  char name[kNameBytes];
};

// All of it is filled before the handler is set and only read inside it.
char gFolder[4096];
char gHeader[1024];
Module gModules[kMaxModules];
int gModuleCount = 0;
char gMainName[kNameBytes];
// Set by the first signal and not cleared again, so a second fatal signal, even one raised while
// the file is being written, skips the file and goes straight to the default action.
std::atomic<int> gEntered{0};
bool gInstalled = false;

const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    case SIGSYS: return "SIGSYS";
    default: return "signal";
  }
}

// A fixed buffer that the handler fills without allocating.
struct Line {
  // Add and Number stop at 511 characters, which leaves one byte for the terminator that the
  // handler puts after the path.
  char text[512];
  size_t size = 0;
  void Add(const char* part) {
    while (*part && size < sizeof(text) - 1) text[size++] = *part++;
  }
  // Digits come out lowest first and are then copied in reverse: 419 in base 16 yields '3', 'a',
  // '1' and is written as "0x1a3". The do loop makes zero print as "0".
  void Number(unsigned long long value, unsigned base = 10) {
    char digits[24];
    int count = 0;
    do {
      const unsigned digit = unsigned(value % base);
      digits[count++] = char(digit < 10 ? '0' + digit : 'a' + digit - 10);
      value /= base;
    } while (value && count < 24);
    if (base == 16) Add("0x");
    while (count > 0 && size < sizeof(text) - 1) text[size++] = digits[--count];
  }
};

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    // A short write goes on with the remaining bytes; an error or a zero result gives up on this
    // piece.
    if (written <= 0) return;
    data += written;
    size -= size_t(written);
  }
}

void WriteLine(int fd, Line& line) {
  line.Add("\n");
  WriteAll(fd, line.text, line.size);
}

// Module file name and offset only: a full path would name the user's home folder.
void FormatFrame(Line& line, int index, void* address) {
  const auto value = reinterpret_cast<uintptr_t>(address);
  line.Number(unsigned(index));
  line.Add("  ");
  for (int i = 0; i < gModuleCount; ++i) {
    if (value >= gModules[i].start && value < gModules[i].end) {
      line.Add(gModules[i].name);
      line.Add(" + ");
      line.Number(value - gModules[i].base, 16);
      return;
    }
  }
  line.Add("??? ");
  line.Number(value, 16);
}

void Handler(int signal, siginfo_t* info, void*) {
  if (gEntered.exchange(1) == 0) {
    Line path;
    path.Add(gFolder);
    path.Add("/Norvalk-");
    path.Number(unsigned(::getpid()));
    path.Add("-");
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    path.Number((unsigned long long)now.tv_sec);
    path.Add(".crash");
    path.text[path.size] = '\0';
    // O_EXCL refuses a name that already exists, and the file is readable by its owner only. When
    // the open fails, no report is written but the signal is still raised again below.
    const int fd = ::open(path.text, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd >= 0) {
      WriteAll(fd, gHeader, std::strlen(gHeader));
      Line line;
      line.Add("Signal: ");
      line.Number(unsigned(signal));
      line.Add(" (");
      line.Add(SignalName(signal));
      line.Add(")");
      WriteLine(fd, line);
      line = Line();
      line.Add("Signal code: ");
      line.Number(unsigned(info ? info->si_code : 0));
      WriteLine(fd, line);
      line = Line();
      line.Add("Frames:");
      WriteLine(fd, line);
      void* frames[kMaxFrames];
      const int count = ::backtrace(frames, kMaxFrames);
      for (int i = 0; i < count; ++i) {
        line = Line();
        FormatFrame(line, i, frames[i]);
        WriteLine(fd, line);
      }
      ::close(fd);
    }
  }
  // The default action ends the process with the signal, so the system sees the real cause.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  // A signal is blocked while its own handler runs, so raise alone would leave it pending; once
  // unblocked, it takes effect at the raise.
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(signal);
}

// Keeps the part after the last slash, or the whole name when there is none. strncpy adds no
// terminator to a name of 95 bytes or more, so the last byte is set by hand.
void CopyName(char* target, const QByteArray& name) {
  const QByteArray base = name.mid(name.lastIndexOf('/') + 1);
  std::strncpy(target, base.constData(), kNameBytes - 1);
  target[kNameBytes - 1] = '\0';
}

int AddModule(struct dl_phdr_info* info, size_t, void*) {
  if (gModuleCount >= kMaxModules) return 1;
  uintptr_t low = UINTPTR_MAX;
  uintptr_t high = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD) continue;
    // The range spans all loadable segments. With a load address of 0x10000 and segments at 0x0
    // (size 0x1000) and 0x2000 (size 0x800), it is 0x10000 to 0x12800.
    low = std::min<uintptr_t>(low, info->dlpi_addr + header.p_vaddr);
    high = std::max<uintptr_t>(high, info->dlpi_addr + header.p_vaddr + header.p_memsz);
  }
  if (high <= low) return 0;
  Module& module = gModules[gModuleCount++];
  module.start = low;
  module.end = high;
  module.base = info->dlpi_addr;
  // The main program is listed with an empty name, so it gets the one Install took from
  // /proc/self/exe.
  if (info->dlpi_name && *info->dlpi_name) {
    CopyName(module.name, QByteArray(info->dlpi_name));
  } else {
    std::strncpy(module.name, gMainName, kNameBytes);
  }
  return 0;
}

// Creates missing parents first, going up until a folder exists. isDir follows links, so the extra
// test refuses an existing folder reached through a link. The second isDir accepts a folder that
// something else created just before mkdir.
bool MakePrivateFolders(const QString& folder) {
  if (QFileInfo(folder).isDir()) return !QFileInfo(folder).isSymLink();
  const QString parent = QFileInfo(folder).path();
  if (parent != folder && !MakePrivateFolders(parent)) return false;
  return ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || QFileInfo(folder).isDir();
}

}  // namespace

QString ReportsFolder() { return SystemCrashReports::ReportsFolder(ApplicationIdentity::BundleIdentifier()); }

bool Install(const QString& sessionIdentifier, const QString& version) {
  const QString folder = ReportsFolder();
  if (!MakePrivateFolders(folder)) return false;
  ::chmod(QFile::encodeName(folder).constData(), 0700);
  const QByteArray encoded = QFile::encodeName(folder);
  if (size_t(encoded.size()) >= sizeof(gFolder) - 64) return false;

  // Filled while no handler is set, so the handler never sees half a table.
  for (const int signal : kSignals) ::signal(signal, SIG_DFL);
  std::strcpy(gFolder, encoded.constData());
  const QByteArray header = (QStringLiteral("Process: Norvalk [") + QString::number(::getpid()) +
                             QStringLiteral("]\nVersion: ") + version + QStringLiteral("\nSession: ") +
                             sessionIdentifier + QStringLiteral("\n"))
                                .toUtf8()
                                .left(sizeof(gHeader) - 1);
  std::memcpy(gHeader, header.constData(), size_t(header.size()));
  gHeader[header.size()] = '\0';
  // Must come before the module walk, which copies gMainName into the main program's entry.
  CopyName(gMainName, QFile::encodeName(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()));
  gModuleCount = 0;
  dl_iterate_phdr(AddModule, nullptr);
  // The first call loads the unwinder; inside the handler that load could deadlock.
  void* warm[4];
  ::backtrace(warm, 4);

  // A stack overflow leaves the handler no room on the normal stack. The buffer is static because
  // it must outlive Install, and it is registered once, for the thread that makes the first
  // successful call.
  if (!gInstalled) {
    static char stack[128 * 1024];
    stack_t alternate {};
    alternate.ss_sp = stack;
    alternate.ss_size = sizeof(stack);
    ::sigaltstack(&alternate, nullptr);
  }
  struct sigaction action {};
  action.sa_sigaction = Handler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (const int signal : kSignals) ::sigaction(signal, &action, nullptr);
  gInstalled = true;
  return true;
}

}  // namespace FatalSignalHandler
