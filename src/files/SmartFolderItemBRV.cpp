/*
 * Turns a file into several descriptions and back: a bookmark, a file URL, a shell-escaped path, a
 * plain path and a path relative to the program's folder, stored together as percent-encoded XML.
 * Create fills the fields from text and asks GetFile for the file; GetFile starts with the
 * bookmark and falls back on the other forms while the place found so far does not exist.
 * UpdateFromFile rewrites the path forms from the result, which GetXML then stores. Bookmark
 * access is state shared by these calls: xSavedMacURL must keep its value until StopAccessing has
 * run.
 */
#include "files/SmartFolderItemBRV.h"

#include <QCoreApplication>
#include <QDir>
#include <QMimeDatabase>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "files/FileBookmarkProvider.h"
#include "files/FolderItemExtension.h"
#include "prefs/CoreBasicUI.h"

namespace {

// GetXML pairs these by position with its own array of values, and Create looks up the same names,
// so a change here has to be made in both.
const char* const kElements[] = {"rel_data", "url_path", "shell_path", "path", "backup_file_name",
                                 "mac_bookmark_data"};
// Marks what RelativeDataOf wrote; FileFromRelativeData reads data without it as an absolute path.
const QByteArray kRelativeTag("norvalk-relative:");

// The reference text: the root's child elements by name, first match kept. Parse failures go to
// the debug log. A document type declaration is refused, so no entity is ever expanded.
bool ReadReferenceText(const QString& text, QHash<QString, QString>& values) {
  QXmlStreamReader reader(text);
  bool sawRoot = false;
  int depth = 0;
  while (!reader.atEnd()) {
    const auto token = reader.readNext();
    if (token == QXmlStreamReader::DTD) {
      reader.raiseError(QStringLiteral("Document type declarations are not accepted."));
      break;
    }
    if (token == QXmlStreamReader::StartElement) {
      ++depth;
      if (depth == 1) {
        sawRoot = true;
      } else if (depth == 2) {
        const QString name = reader.name().toString();
        // This also consumes the child's end tag, so the loop never sees it and depth is lowered
        // by hand. For a root with two children depth runs 1, 2, 1, 2, 1, 0; without that step the
        // second child would count as depth 3 and be skipped.
        const QString value = reader.readElementText(QXmlStreamReader::IncludeChildElements);
        --depth;
        if (reader.hasError()) break;
        if (!values.contains(name)) values.insert(name, value);
      }
    } else if (token == QXmlStreamReader::EndElement) {
      --depth;
    }
  }
  if (reader.hasError() || !sawRoot) {
    const int code = reader.hasError() ? static_cast<int>(reader.error()) : 0;
    CoreBasicUI::DebugLogBRV(QStringLiteral("The string could not be parsed as XML.\n\nDefaults will be "
                                            "used if applicable.\n\nError Code: ") +
                             QString::number(code));
    // Children read before the error are dropped too, so Create does not mix half a reference with
    // the raw text.
    values.clear();
    return false;
  }
  return true;
}

QByteArray Decoded(const QHash<QString, QString>& values, const char* name) {
  // Yields bytes because the bookmark is not text. "a%20b" becomes "a b", and a missing element
  // gives an empty array.
  return QByteArray::fromPercentEncoding(values.value(QString::fromLatin1(name)).toLatin1());
}

// System calls take a path as a C string, which ends at the first NUL, so such a path would name
// something shorter than its text.
bool HasNul(const QString& text) { return text.contains(QChar(u'\0')); }

QString ErrorLine(const FileBookmarkProvider::Error& error) {
  return error.Reason + QStringLiteral("; ") + error.Description;
}

}  // namespace

// ---- Path forms --------------------------------------------------------------------------------

QString SmartFolderItemBRV::ShellPathOf(const QString& path) {
  if (path.isEmpty()) return {};
  QString shell;
  for (const QChar c : path) {
    const bool plain = c.isLetterOrNumber() || QStringLiteral("/._-+,:@%=").contains(c);
    if (!plain) shell.append(QLatin1Char('\\'));
    shell.append(c);
  }
  return shell;
}

QString SmartFolderItemBRV::FileFromShellPath(const QString& shellPath) {
  QString path;
  for (qsizetype i = 0; i < shellPath.size(); ++i) {
    // The character after a backslash is taken as it is, so a doubled backslash gives one. Quotes
    // have no special meaning here.
    if (shellPath.at(i) == QLatin1Char('\\')) {
      if (++i == shellPath.size()) return {};  // a dangling escape is malformed
    }
    path.append(shellPath.at(i));
  }
  if (!QDir::isAbsolutePath(path) || HasNul(path)) return {};
  return path;
}

QString SmartFolderItemBRV::URLPathOf(const QString& path) {
  if (path.isEmpty()) return {};
  return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

QString SmartFolderItemBRV::FileFromURLPath(const QString& urlPath) {
  const QUrl url(urlPath, QUrl::StrictMode);
  // A plain path such as "/tmp/a" has no file scheme and gives empty, which lets Create offer raw
  // text to this form.
  if (!url.isValid() || !url.isLocalFile()) return {};
  const QString path = url.toLocalFile();
  if (!QDir::isAbsolutePath(path) || HasNul(path)) return {};
  return path;
}

QByteArray SmartFolderItemBRV::RelativeDataOf(const QString& path) {
  if (path.isEmpty()) return {};
  // Holds good when the program and the file move together: with the program in /opt/app/bin,
  // /opt/app/data/x is stored as the tag followed by "../data/x".
  const QDir base(QCoreApplication::applicationDirPath());
  return kRelativeTag + base.relativeFilePath(path).toUtf8();
}

QString SmartFolderItemBRV::FileFromRelativeData(const QByteArray& data) {
  if (!data.startsWith(kRelativeTag)) {
    // Untagged data is a location given as text; only an absolute path counts.
    const QString path = QString::fromUtf8(data);
    if (!QDir::isAbsolutePath(path) || HasNul(path)) return {};
    return FolderItemExtension::NativePath(path);
  }
  const QString relative = QString::fromUtf8(data.mid(kRelativeTag.size()));
  if (relative.isEmpty() || HasNul(relative)) return {};
  return FolderItemExtension::NativePath(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(relative));
}

// ---- Creating ------------------------------------------------------------------------------------

std::shared_ptr<SmartFolderItemBRV> SmartFolderItemBRV::CreateFromFile(const QString& file) {
  if (file.isEmpty()) return nullptr;
  auto reference = std::make_shared<SmartFolderItemBRV>();
  QByteArray data;
  FileBookmarkProvider::Error error;
  // A bookmark that cannot be made is only logged; the reference then relies on its path forms.
  if (FileBookmarkProvider::Current()->Create(FolderItemExtension::NativePath(file), data, error)) {
    reference->LocateMacBookmarkData = data;
  } else {
    CoreBasicUI::DebugLogBRV(QStringLiteral("SmartFolderItemBRV.Create: Error Creating Sandbox Bookmark: ") +
                             ErrorLine(error));
    if (!data.isEmpty()) CoreBasicUI::DebugLogBRV(QString::fromLatin1(data.toHex()));
  }
  // LastFile is still empty here, so the path is recorded even if nothing exists there.
  reference->UpdateFromFile(file);
  return reference;
}

std::shared_ptr<SmartFolderItemBRV> SmartFolderItemBRV::Create(const QString& text) {
  if (text.isEmpty()) return nullptr;
  auto reference = std::make_shared<SmartFolderItemBRV>();
  QHash<QString, QString> values;
  const bool parsed = ReadReferenceText(text, values);
  if (parsed) {
    reference->LocateRelativeData = Decoded(values, "rel_data");
    reference->LocateURLPath = QString::fromUtf8(Decoded(values, "url_path"));
    reference->LocateShellPath = QString::fromUtf8(Decoded(values, "shell_path"));
    reference->LocatePath = QString::fromUtf8(Decoded(values, "path"));
    reference->BackupFileName = QString::fromUtf8(Decoded(values, "backup_file_name"));
    reference->LocateMacBookmarkData = Decoded(values, "mac_bookmark_data");
  } else {
    // Not a stored reference: perhaps a location in one of the forms.
    reference->LocateRelativeData = text.toUtf8();
    reference->LocateURLPath = text;
    reference->LocateShellPath = text;
    reference->LocatePath = text;
  }
  const QString file = reference->GetFile();
  if (!parsed) {
    // The raw text must not outlive this attempt in the reference.
    reference->LocateRelativeData.clear();
    reference->LocateURLPath.clear();
    reference->LocateShellPath.clear();
    reference->LocatePath.clear();
    reference->LocateMacBookmarkData.clear();
  }
  // Fills the cleared forms again from a file that exists. For an empty result it does nothing,
  // and the caller still gets a reference, not null.
  reference->UpdateFromFile(file);
  return reference;
}

// ---- Resolving ------------------------------------------------------------------------------

QString SmartFolderItemBRV::GetFile() {
  // The last file is reused only if it still exists and, where there is a bookmark, its access is
  // held; otherwise the bookmark must be resolved again to gain that access.
  if (!LastFile.isEmpty() && (LocateMacBookmarkData.isEmpty() || AccessingBookmark) &&
      FolderItemExtension::Exists(LastFile))
    return LastFile;

  const auto provider = FileBookmarkProvider::Current();
  QString candidate;
  if (!LocateMacBookmarkData.isEmpty() && provider->Available()) {
    // Access is given back before xSavedMacURL is cleared, since StopAccessing needs the location
    // it was started with.
    if (AccessingBookmark) StopAccessing();
    xSavedMacURL.clear();
    QString location;
    bool stale = false;
    FileBookmarkProvider::Error error;
    // A bookmark that fails to resolve ends the search with an empty result. The path forms are
    // tried when there is no bookmark, the provider is unavailable, or the resolved place does not
    // exist.
    if (!provider->Resolve(LocateMacBookmarkData, location, stale, error)) {
      CoreBasicUI::DebugLogBRV(QStringLiteral("SmartFolderItemBRV.GetFile failed: ") + ErrorLine(error) +
                               QStringLiteral("; ") + QString::number(error.Code));
      return {};
    }
    if (location.isEmpty()) {
      CoreBasicUI::DebugLogBRV(QStringLiteral("SmartFolderItemBRV.GetFile failed as URL was Nil."));
      return {};
    }
    xSavedMacURL = location;
    // Access is requested before the existence checks and the renewal below, which look at the
    // file.
    StartAccessing();
    if (QDir::isAbsolutePath(location) && !HasNul(location))
      candidate = FolderItemExtension::NativePath(location);
    if (stale && !candidate.isEmpty()) {
      QByteArray fresh;
      FileBookmarkProvider::Error refreshError;
      // If renewal fails the stale bookmark stays, as it has just resolved.
      if (provider->Create(location, fresh, refreshError) && !fresh.isEmpty()) LocateMacBookmarkData = fresh;
    }
  }

  // Captures candidate by reference, so it is evaluated afresh before each fallback. If the URL
  // form gives /a/x and nothing is there, the shell form is still tried, and so on until a place
  // exists.
  const auto missing = [&] { return candidate.isEmpty() || !FolderItemExtension::Exists(candidate); };
  if (missing() && !LocateURLPath.isEmpty() && !HasNul(LocateURLPath)) {
    const QString found = FolderItemExtension::NativePath(FileFromURLPath(LocateURLPath));
    if (!found.isEmpty()) candidate = found;
  }
  if (missing() && !LocateShellPath.isEmpty() && !HasNul(LocateShellPath)) {
    const QString found = FolderItemExtension::NativePath(FileFromShellPath(LocateShellPath));
    if (!found.isEmpty()) candidate = found;
  }
  if (missing() && !LocatePath.isEmpty() && !HasNul(LocatePath) && QDir::isAbsolutePath(LocatePath))
    candidate = FolderItemExtension::NativePath(LocatePath);
  // The last resort is returned without an existence check, so callers can receive a path where
  // nothing stands.
  if (missing() && !LocateRelativeData.isEmpty()) candidate = FileFromRelativeData(LocateRelativeData);

  UpdateFromFile(candidate);
  // Access to a bookmark that led to no usable path is not kept.
  if (candidate.isEmpty()) StopAccessing();
  return candidate;
}

void SmartFolderItemBRV::UpdateFromFile(const QString& file) {
  if (file.isEmpty()) return;
  // A missing file never replaces one already recorded; it is accepted only while LastFile is
  // empty.
  if (!FolderItemExtension::Exists(file) && !LastFile.isEmpty()) return;
  // Access is stopped and started again on the same xSavedMacURL, which keeps starts and stops
  // paired. The bookmark data itself is not remade here.
  if (AccessingBookmark) StopAccessing();
  LastFile = FolderItemExtension::NativePath(file);
  StartAccessing();
  LocateRelativeData = RelativeDataOf(LastFile);
  LocateShellPath = ShellPathOf(LastFile);
  LocateURLPath = URLPathOf(LastFile);
  LocatePath = FolderItemExtension::PathBRV(LastFile, false);
  BackupFileName = FolderItemExtension::Name(LastFile);
}

QString SmartFolderItemBRV::GetXML() {
  // GetFile may return its remembered file without updating, so the forms are rebuilt here before
  // they are written. When no file is found, they are stored as they stand.
  UpdateFromFile(GetFile());
  QString text;
  QXmlStreamWriter writer(&text);
  writer.writeStartElement(QStringLiteral("root"));
  const QByteArray values[] = {LocateRelativeData,  LocateURLPath.toUtf8(),  LocateShellPath.toUtf8(),
                               LocatePath.toUtf8(), BackupFileName.toUtf8(), LocateMacBookmarkData};
  // Encoding leaves plain ASCII, so even the bookmark's raw bytes fit in XML text. The URL form is
  // encoded twice: its "%20" is stored as "%2520", and Decoded takes off just the outer layer.
  for (int i = 0; i < 6; ++i)
    writer.writeTextElement(QString::fromLatin1(kElements[i]), QString::fromLatin1(values[i].toPercentEncoding()));
  writer.writeEndElement();
  return text;
}

// ---- Describing --------------------------------------------------------------------------------

QString SmartFolderItemBRV::GetFileDisplayName() {
  const QString file = GetFile();
  if (!file.isEmpty()) return FolderItemExtension::Name(file);
  // The stored name still describes a file that can no longer be found.
  return BackupFileName.isEmpty() ? QStringLiteral("unknown") : BackupFileName;
}

bool SmartFolderItemBRV::GetFileExists() {
  const QString file = GetFile();
  return !file.isEmpty() && FolderItemExtension::Exists(file);
}

QString SmartFolderItemBRV::GetFileKind() {
  const QString file = GetFile();
  if (file.isEmpty()) return QStringLiteral("unknown");
  const QString kind = QMimeDatabase().mimeTypeForFile(file).comment();
  return kind.isEmpty() ? QStringLiteral("unknown") : kind;
}

std::shared_ptr<SmartFolderItemBRV> SmartFolderItemBRV::DuplicateMe() const {
  auto copy = std::make_shared<SmartFolderItemBRV>();
  // LastFile, xSavedMacURL and AccessingBookmark are left out: the copy has started no access, so
  // its destructor must not stop any. Its first GetFile resolves for itself.
  copy->LocateRelativeData = LocateRelativeData;
  copy->LocateURLPath = LocateURLPath;
  copy->LocateShellPath = LocateShellPath;
  copy->BackupFileName = BackupFileName;
  copy->LocateMacBookmarkData = LocateMacBookmarkData;
  copy->LocatePath = LocatePath;
  return copy;
}

// ---- Access -------------------------------------------------------------------------------------

void SmartFolderItemBRV::StartAccessing() {
  // Does nothing until a bookmark has resolved, or while access is held, so one reference never
  // starts twice without a stop.
  if (xSavedMacURL.isEmpty() || AccessingBookmark) return;
  if (FileBookmarkProvider::Current()->StartAccess(xSavedMacURL))
    AccessingBookmark = true;
  else
    CoreBasicUI::DebugLogBRV(QStringLiteral("StartAccessingSecurityScopedResource failed in SmartFolderItemBRV.StartAccessing"));
}

void SmartFolderItemBRV::StopAccessing() {
  if (!AccessingBookmark) return;
  // Cleared first, which makes a second call harmless, as when ReleaseAccess is followed by the
  // destructor.
  AccessingBookmark = false;
  if (!xSavedMacURL.isEmpty()) FileBookmarkProvider::Current()->StopAccess(xSavedMacURL);
}

// Lets go of access early; the bookmark data stays, so a later GetFile can resolve it and start
// again.
void SmartFolderItemBRV::ReleaseAccess() { StopAccessing(); }

SmartFolderItemBRV::~SmartFolderItemBRV() {
  // Not virtual dispatch here: the base stop is what every reference needs.
  SmartFolderItemBRV::StopAccessing();
}
