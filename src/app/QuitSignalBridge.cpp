#include "app/QuitSignalBridge.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int gSignalFds[2] = {-1, -1};
constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

void OnSignal(int number) {
  const unsigned char byte = static_cast<unsigned char>(number);
  [[maybe_unused]] ssize_t written = ::write(gSignalFds[0], &byte, 1);
}
}  // namespace

QuitSignalBridge::QuitSignalBridge(QObject* parent) : QObject(parent) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalFds) != 0) return;
  // Both ends non-blocking: the handler must never stall, and Drain stops when the pipe is empty.
  ::fcntl(gSignalFds[0], F_SETFL, O_NONBLOCK);
  ::fcntl(gSignalFds[1], F_SETFL, O_NONBLOCK);
  mNotifier = new QSocketNotifier(gSignalFds[1], QSocketNotifier::Read, this);
  connect(mNotifier, &QSocketNotifier::activated, this, &QuitSignalBridge::Drain);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // A hang-up (the terminal or the session going away) ends the program as a quit does, so
  // unsaved edits are asked about or saved instead of dying with the process.
  for (int number : kQuitSignals) ::sigaction(number, &action, nullptr);
}

QuitSignalBridge::~QuitSignalBridge() {
  for (int number : kQuitSignals) std::signal(number, SIG_DFL);
}

void QuitSignalBridge::Drain() {
  unsigned char byte = 0;
  while (::read(gSignalFds[1], &byte, 1) == 1) Q_EMIT QuitRequested(byte);
}
