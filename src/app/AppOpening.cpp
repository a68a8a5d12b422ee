// The application's opening of files by kind and its new documents.
#include "app/App.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "app/AppInternal.h"
#include "windows/CoreFileTypes.h"
#include "app/DocumentKinds.h"
#include "app/DocumentWindows.h"
#include "app/NewSQLiteDatabase.h"
#include "files/FileBytesIO.h"
#include "files/FolderItemExtension.h"
#include "files/FolderItemExtensionSaveLeftovers.h"
#include "windows/WindowBRV.h"

using AppInternal::NativePath;
using AppInternal::WindowList;

// ---------------------------------------------------------------------------------------------
// Opening by kind

void App::Message(const QString& text) {
  if (ShowMessage) ShowMessage(text);
}

bool App::RefuseFolder(const QString& file) {
  const QFileInfo info(QDir::cleanPath(file));
  if (!info.isDir()) return false;
  const QString name = info.fileName().isEmpty() ? QDir::toNativeSeparators(info.absoluteFilePath()) : info.fileName();
  Message(QStringLiteral("A folder cannot be opened.\n\n") + name);
  return true;
}

bool App::RefuseUnreadableName(const QString& file) {
  // A byte that is not UTF-8 reads as U+FFFD, and the text gives other bytes back: unless a file
  // really bears that character, the path names nothing, and every reload and save by it fails.
  if (!file.contains(QChar::ReplacementCharacter) || QFileInfo::exists(file)) return false;
  const QStringList parts = QDir::cleanPath(file).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  QString name = parts.isEmpty() ? file : parts.last();
  for (const QString& part : parts) {
    if (part.contains(QChar::ReplacementCharacter)) {
      name = part;
      break;
    }
  }
  Message(QStringLiteral("The file’s name cannot be read.\n\n“") + name +
          QStringLiteral("” holds bytes that are not UTF-8. Rename it, then open the file again."));
  return true;
}

bool App::RefuseUnreachable(const QString& file) {
  // A folder on the way that may not be searched hides the file from every window alike; each
  // would call it missing.
  struct stat look {};
  if (::stat(QFile::encodeName(file).constData(), &look) == 0 || errno != EACCES) return false;
  Message(FileBytesIO::CannotOpen(EACCES));
  return true;
}

namespace {

// A window's opening takes descriptors beyond its file: its workers' threads (each with an event
// queue of its own, which the toolkit cannot do without and aborts the process for), a database's
// journal and connections. The open is refused while fewer than these are free.
constexpr int kDescriptorsAnOpenTakes = 8;

bool DescriptorsFree(int count) {
  std::vector<int> taken;
  for (int i = 0; i < count; ++i) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) break;
    taken.push_back(fd);
  }
  for (int fd : taken) ::close(fd);
  return int(taken.size()) == count;
}

}  // namespace

bool App::RefuseWithoutDescriptors() {
  if (DescriptorsFree(kDescriptorsAnOpenTakes)) return false;
  Message(FileBytesIO::CannotOpen(EMFILE) + QStringLiteral(" Close a window, then open the file again."));
  return true;
}

bool App::Refuse(const QString& file) {
  return RefuseFolder(file) || RefuseUnreadableName(file) || RefuseUnreachable(file) || RefuseWithoutDescriptors();
}

namespace {

// A trailing space is part of the extension, so "data.json " is no JSON file: said when the
// name would open without it, since the space itself cannot be seen in the message.
QString TrailingSpaceNote(const QString& name) {
  QString trimmed = name;
  while (trimmed.endsWith(QLatin1Char(' '))) trimmed.chop(1);
  if (trimmed == name || trimmed.isEmpty() ||
      DocumentKinds::KindForFileName(trimmed) == DocumentKind::Unsupported)
    return QString();
  return QStringLiteral("\n\nThe name ends in a space. Rename the file without it, then open it again.");
}

}  // namespace

bool App::OpenFile(const QString& file, FileReference reference) {
  if (file.isEmpty() || IsQuitPending()) return false;
  if (Refuse(file)) return false;
  // A save of the file cut short by a crash is finished before any window reads it; finishing
  // one from a large kept copy runs beside the windows, and the open goes on once it is done.
  // Deferred, the open counts as going on; its window or its message follows.
  auto opened = std::make_shared<std::optional<bool>>();
  FolderItemExtension::SettleSaveLeftoversThen(file, [this, file, reference, opened] {
    *opened = !IsQuitPending() && OpenSettled(file, reference);
  });
  return opened->value_or(true);
}

bool App::OpenSettled(const QString& file, FileReference reference) {
  const QString name = QFileInfo(file).fileName();
  const DocumentKind kind = DocumentKinds::KindForFileName(name);
  bool opened = false;
  switch (kind) {
    case DocumentKind::Binary:
    case DocumentKind::PropertyList:
      opened = OpenDataDocument(file, kind == DocumentKind::PropertyList, reference);
      break;
    case DocumentKind::JSON:
    case DocumentKind::XML:
    case DocumentKind::SQLite:
    case DocumentKind::Text: {
      DocumentWindows::Opener opener = DocumentWindows::OpenerFor(kind);
      if (!opener) {
        Message(DocumentWindows::NotAvailableMessage(kind, name));
        return false;
      }
      // These windows show as they start reading: a file that is not there would leave an
      // empty window behind its message. Only the message shows, as for a text file.
      if (kind != DocumentKind::Text && !QFileInfo::exists(file)) {
        Message(QStringLiteral("The file operation could not finish.\n\nThe file is unavailable."));
        return false;
      }
      opened = opener(file, true, reference);
      break;
    }
    case DocumentKind::Unsupported:
      Message(QStringLiteral("Norvalk could not open this file type.\n\n") + name + TrailingSpaceNote(name));
      return false;
  }
  if (opened) DismissWelcome();
  return opened;
}

void App::ChooseFile(const QString& title, const FileType* filter) {
  if (IsQuitPending() || !AskOpenFile) return;
  const QString file = AskOpenFile(title, filter);
  if (file.isEmpty()) return;
  if (title.compare(QLatin1String("Open Text File"), Qt::CaseInsensitive) == 0) {
    if (Refuse(file)) return;
    FolderItemExtension::SettleSaveLeftoversThen(file, [this, file] {
      if (IsQuitPending()) return;
      DocumentWindows::Opener opener = DocumentWindows::OpenerFor(DocumentKind::Text);
      if (!opener) {
        Message(DocumentWindows::NotAvailableMessage(DocumentKind::Text, QFileInfo(file).fileName()));
        return;
      }
      if (opener(file, true, nullptr)) DismissWelcome();
    });
    return;
  }
  OpenFile(file, nullptr);
}

void App::ChooseDataFile(bool propertyList) {
  if (IsQuitPending() || !AskOpenFile) return;
  const QString file = propertyList ? AskOpenFile(QStringLiteral("Open Property List"), CoreFileTypes::PlistFile())
                                    : AskOpenFile(QStringLiteral("Open in Hex Editor"), nullptr);
  if (file.isEmpty()) return;
  FolderItemExtension::SettleSaveLeftoversThen(file, [this, file, propertyList] {
    if (!IsQuitPending() && OpenDataDocument(file, propertyList, nullptr)) DismissWelcome();
  });
}

bool App::OpenDataDocument(const QString& file, bool propertyList, FileReference reference) {
  if (file.isEmpty() || IsQuitPending()) return false;
  if (Refuse(file)) return false;
  const QString path = NativePath(file);
  for (QWidget* widget : WindowList()) {
    auto* editor = dynamic_cast<DataEditorDocument*>(widget);
    if (!editor || editor->IsPropertyList() != propertyList) continue;
    if (!FolderItemExtension::SameFile(editor->SourcePath(), path)) continue;
    if (auto* window = qobject_cast<WindowBRV*>(widget)) window->Show(QString(), false);
    else widget->show();
    return true;
  }
  DocumentWindows::DataEditorFactory factory = DocumentWindows::DataEditor();
  if (!factory) {
    Message(DocumentWindows::NotAvailableMessage(propertyList ? DocumentKind::PropertyList : DocumentKind::Binary,
                                                 QFileInfo(file).fileName()));
    return false;
  }
  QWidget* widget = factory(propertyList);
  auto* editor = dynamic_cast<DataEditorDocument*>(widget);
  if (!editor) {
    // The factory makes no window of a mode whose editor is not part of this build.
    if (!widget)
      Message(DocumentWindows::NotAvailableMessage(propertyList ? DocumentKind::PropertyList : DocumentKind::Binary,
                                                   QFileInfo(file).fileName()));
    return false;
  }
  // The window shows itself once its file has loaded: a refused file leaves only its message.
  if (editor->LoadFile(file, reference)) return true;
  widget->close();
  return false;
}

// ---------------------------------------------------------------------------------------------
// New documents

void App::CallCreator(DocumentKind kind, const QString& extension) {
  if (IsQuitPending()) return;
  DocumentWindows::Creator creator = DocumentWindows::CreatorFor(kind);
  if (!creator) {
    Message(DocumentWindows::NotAvailableMessage(kind, QString()));
    return;
  }
  if (creator(extension)) DismissWelcome();
}

void App::CreateJSONDocument() { CallCreator(DocumentKind::JSON, QStringLiteral("json")); }
void App::CreateXMLDocument() { CallCreator(DocumentKind::XML, QStringLiteral("xml")); }
void App::CreateTextDocument(const QString& extension) { CallCreator(DocumentKind::Text, extension); }

void App::CreateDataDocument(bool propertyList) {
  if (IsQuitPending()) return;
  DocumentWindows::DataEditorFactory factory = DocumentWindows::DataEditor();
  if (!factory) {
    Message(DocumentWindows::NotAvailableMessage(propertyList ? DocumentKind::PropertyList : DocumentKind::Binary,
                                                 QString()));
    return;
  }
  QWidget* widget = factory(propertyList);
  if (!widget) {
    Message(DocumentWindows::NotAvailableMessage(propertyList ? DocumentKind::PropertyList : DocumentKind::Binary,
                                                 QString()));
    return;
  }
  if (auto* window = qobject_cast<WindowBRV*>(widget)) window->Show(QString(), false);
  else widget->show();
  DismissWelcome();
}

void App::CreateSQLiteDatabase() {
  if (IsQuitPending() || !AskNewDatabaseLocation) return;
  const QString destination = AskNewDatabaseLocation();
  if (destination.isEmpty() || IsQuitPending()) return;
  QString message;
  if (!CreateEmptySQLiteDatabase(destination, message)) {
    Message(message);
    return;
  }
  OpenFile(destination, nullptr);
}

bool App::CreateEmptySQLiteDatabase(const QString& destination, QString& message) {
  return NewSQLiteDatabase::Create(destination, message);
}

