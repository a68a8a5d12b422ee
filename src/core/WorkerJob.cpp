#include "core/WorkerJob.h"

#include "core/RuntimeException.h"

#include <system_error>
#include <thread>

namespace WorkerThread {

void Start(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& e) {
    throw RuntimeException(QString::fromLocal8Bit(e.what()));
  }
}

}  // namespace WorkerThread
