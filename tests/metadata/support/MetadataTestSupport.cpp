#include "support/MetadataTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QThread>

#include "core/RuntimeException.h"

namespace MetadataTestSupport {

// Joins the thread before returning, so callers may capture locals by reference. Exceptions are
// caught inside the thread, since one leaving it would end the process; an empty answer means none
// was thrown.
QString OnWorker(const std::function<void()>& fn, bool marked) {
  QString message;
  std::unique_ptr<QThread> thread(QThread::create([&] {
    try {
      if (marked) {
        const AsyncFileMetadata::WorkerThreadScope scope;
        fn();
      } else {
        fn();
      }
    } catch (const RuntimeException& error) {
      message = error.Message();
    } catch (const std::exception& error) {
      message = QString::fromLocal8Bit(error.what());
    }
  }));
  thread->start();
  thread->wait();
  return message;
}

void RecordingHost::OpenFile(const QString& file) {
  // Thrown before recording, so a failed open leaves no entry in Opened.
  if (!OpenFailure.isEmpty()) throw RuntimeException(OpenFailure);
  Opened << file;
}

bool RecordingHost::RevealFile(const QString& file) {
  Revealed << file;
  return RevealAnswer;
}

void RecordingHost::ShowReport(const QString& text) {
  Reports << text;
  // Runs while the caller is still inside ShowReport, so a test can sample the module's state
  // during a report.
  if (DuringReport) DuringReport();
}

bool FakeBookmarks::Create(const QString& path, QByteArray& data, Error& error) {
  if (!CreateWorks) {
    error.Description = QStringLiteral("no bookmark");
    return false;
  }
  // The counter rises first, so the first bookmark for /a is "bookmark1:/a" and a renewal always
  // differs from the one before.
  data = "bookmark" + QByteArray::number(++Creates) + ":" + path.toUtf8();
  return true;
}

bool FakeBookmarks::Resolve(const QByteArray& data, QString& location, bool& stale, Error&) {
  const auto found = Entries.constFind(data);
  // An unknown bookmark leaves location and stale as the caller set them.
  if (found == Entries.constEnd()) return false;
  location = found->Location;
  stale = found->Stale;
  return true;
}

bool FakeBookmarks::StartAccess(const QString&) {
  ++Starts;
  return true;
}

void FakeBookmarks::StopAccess(const QString&) { ++Stops; }

ServiceFixture::ServiceFixture() {
  AsyncFileMetadata::ResetForTesting();
  AsyncFileMetadata::SetHost(Host);
  // The clock refers to this fixture, so the destructor must replace it before the fixture is
  // gone.
  AsyncFileMetadata::SetClock([this] { return Now; });
  AsyncFileMetadata::SetThreadStarter(nullptr);
  FileBookmarkProvider::SetCurrent(nullptr);
}

ServiceFixture::~ServiceFixture() {
  AsyncFileMetadata::ResetForTesting();
  AsyncFileMetadata::SetHost(nullptr);
  AsyncFileMetadata::SetClock(nullptr);
  AsyncFileMetadata::SetThreadStarter(nullptr);
  FileBookmarkProvider::SetCurrent(nullptr);
}

bool PumpUntil(const std::function<bool()>& done, int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  // The condition is tested before the time, so one that already holds succeeds without processing
  // any events.
  while (!done()) {
    if (clock.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

// One colour for each size lets a test tell from a pixel which image was chosen; 512 falls to the
// default, yellow.
QRgb SizeColour(int size) {
  switch (size) {
    case 16: return qRgb(255, 0, 0);
    case 32: return qRgb(0, 255, 0);
    case 128: return qRgb(0, 0, 255);
    default: return qRgb(255, 255, 0);
  }
}

QString MakeFixtureTheme(const QString& folder) {
  const QString root = folder + QStringLiteral("/icons");
  const int sizes[] = {16, 32, 128, 512};
  QByteArray index = "[Icon Theme]\nName=Fixture\nDirectories=";
  QByteArray groups;
  for (int size : sizes) {
    const QByteArray dir = QByteArray::number(size) + "x" + QByteArray::number(size) + "/mimetypes";
    // Only the first size, 16, goes without a comma: "16x16/mimetypes,32x32/mimetypes" and so on.
    index += (size == 16 ? "" : ",") + dir;
    groups += "\n[" + dir + "]\nSize=" + QByteArray::number(size) + "\nType=Fixed\n";
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(SizeColour(size));
    for (const char* name : {"text-plain", "folder"}) {
      const QString file = root + QStringLiteral("/fixture/") + QString::fromLatin1(dir) + QLatin1Char('/') +
                           QString::fromLatin1(name) + QStringLiteral(".png");
      QDir().mkpath(QFileInfo(file).absolutePath());
      image.save(file, "PNG");
    }
  }
  WriteFile(root + QStringLiteral("/fixture/index.theme"), index + "\n" + groups);
  // The theme is looked up by name below this root, so both settings are needed.
  IconThemeLookup::SetSearchRoots({root}, {});
  IconThemeLookup::SetThemeName(QStringLiteral("fixture"));
  return root;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  // Creates missing parent folders, so tests can write nested paths directly.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

}  // namespace MetadataTestSupport
