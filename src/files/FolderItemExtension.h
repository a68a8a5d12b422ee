#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>

// Helpers over file items. A file item is an absolute path; the empty text means none.
namespace FolderItemExtension {

// ---- Paths -------------------------------------------------------------------------------

// The absolute, cleaned form of a file item, symbolic links left as they are.
QString NativePath(const QString& item);
// The folder that holds the item; empty for none or for the root folder.
QString Parent(const QString& item);
// The last name of the item's path.
QString Name(const QString& item);
// The item called name inside folder; empty when no child can be formed (empty name, "/" or NUL).
QString Child(const QString& folder, const QString& name);
// Whether two items are one file: the same device and inode when both exist, so a symbolic
// link, a second hard link or a "../" form names the file it leads to; otherwise the same
// NativePath. A window already showing a file is found by this rule.
bool SameFile(const QString& a, const QString& b);
bool Exists(const QString& item);    // follows symbolic links
bool IsFolder(const QString& item);  // follows symbolic links

// Where a save to destination really writes: a symbolic link at the destination is followed to
// its target (also a dangling one), and the folder is taken by its real path. Empty when the
// folder cannot be resolved.
QString ResolveSaveDestination(const QString& destination);

// ---- Names and extensions ----------------------------------------------------------------

QString FileExtension(const QString& name, bool withDot = false);
QString FileNameWithoutExtension(const QString& name);
QString FileNameWithNewExtension(const QString& name, const QString& newExtension);
QString CleanFileName(const QString& name);

// ---- Work folders of the safe saves ---------------------------------------------------------

// Work folders are made in the destination's folder under this prefix, followed by the id of the
// process that made them, so an empty leftover (after a crash) can be recognised and removed.
inline constexpr const char* kSaveWorkFolderPrefix = ".norvalk-save-";

// A new, empty, private (0700) folder beside the destination, or empty. The message is written
// only when the system refuses.
QString CreateSaveWorkFolder(const QString& destination, QString& message);

// Removes the empty work folders that a process no longer running left in folder; returns how
// many went. Folders of a live process, non-empty ones and other people's stay.
int RemoveEmptySaveWorkFolders(const QString& folder);
// Removes, with the files in them, the work folders that a process no longer running left in
// folder (a save killed midway); returns how many went. Live ones and other people's stay, and
// so does one that holds the record of an unfinished write into a file itself, which only
// SettleStaleSaveWorkFolders ends.
int RemoveStaleSaveWorkFolders(const QString& folder);
// Finishes, from the verified copies kept for them, the writes into a file itself that another
// process left unfinished in folder and in the set-aside folder (a save killed midway, or one
// whose copy failed), then removes the stale work folders of folder as RemoveStaleSaveWorkFolders
// does. Returns a message for the user for each file written now or that could not be finished;
// a work folder whose write could not be finished stays.
QStringList SettleStaleSaveWorkFolders(const QString& folder);
// The user's private folder for the work folders of saves whose own folder refuses them (a
// read-only folder holding a writable file); made (0700) on the way. Empty when it cannot be.
QString SetAsideSaveFolder(bool create);

// ---- Folders and locations -------------------------------------------------------------------

// The last item of the chain below base, or empty; creates nothing.
QString GetSubFolderItemBRV(const QString& base, const QStringList& chain);
// With create set, the folders between base and the last name are made (0700) where missing;
// the last item itself is never created.
QString GetSubFolderItemBRV(bool create, const QString& base, const QStringList& chain);

// An item in the application's support folder (inSupportFolder) or among the shipped resources.
// Raises UnsupportedOperationException for create in the shipped resources.
QString GetLocalSupportFileBRV(bool create, bool inSupportFolder, const QStringList& chain = {});
// The folder the support folder lives in (the user's data folder); made (0700) when missing.
QString ApplicationSupportBase();
// The folder of the running program, the stand-in for the application bundle.
QString ApplicationBundleFolder();

QString PathBRV(const QString& file, bool abbreviateHome);
QString FormatFileSize(double size, int mode, bool oneDecimal);

// ---- Text reading with encoding detection ---------------------------------------------------

// Bytes tagged with an IANA encoding name; an empty name means untagged (raw bytes).
struct EncodedText {
  QByteArray Bytes;
  QString Encoding;
};

void WriteEncodingBitsBRV(QIODevice& stream, const EncodedText& text);
QString ReadEncodingBitsBRV(QIODevice* stream);
EncodedText ReadRemainderBRV(QIODevice* stream, const QString& encoding);
QString DetectTextEncodingBRV(const QByteArray& bytes, const QString& markEncoding);
bool ReadContentsSmartBRV(const QString& file, EncodedText& text, const QString& encoding,
                          bool showMessage, bool normaliseLineEndings, bool toUtf8, bool raw);

// The legacy encoding the system uses for unmarked text that is not UTF-8.
QString SystemDefaultEncoding();
// Re-encodes text into UTF-8; the bytes stay as they are when the encoding is unknown.
EncodedText ConvertToUtf8(const EncodedText& text);

// ---- Direct safe replace and temporary items --------------------------------------------

// The per-user private (0700) folder for temporary items; empty when it cannot be made safely.
QString PrivateTempFolder();
QString GetTempFolderItemBRV(bool create, const QString& extension = {}, const QString& folder = {});

// Why a save may not write at destination (its resolved path), or empty when it may: a file
// there, or the folder that holds it, whose mode bits give the program no write permission. The
// bits decide, not what the system would allow, so the answer is the same for root. An export
// writes no document, so its answer asks for another place rather than for Save As.
QString SaveRefusal(const QString& destination, bool forExport = false);
// An existing regular file at path (links followed) whose mode bits let the process write it,
// judged as SaveRefusal judges it.
bool FileModeAllowsWriting(const QString& path);

bool SaveInfoToFileBRV(const QString& destination, const EncodedText& text, bool showErrors,
                       bool omitMark);
bool ApplyTempFile(const QString& source, const QString& destination, bool logOnly);
bool CommitSavePayload(const QString& workFolder, const QString& destination, bool replace,
                       const QString& expectedIdentity, QString& note, bool& keepWorkFolder);
bool FlushSavePayload(const QString& nativePath, QString& note);
QString SaveFileIdentity(const QString& file);
void DiscardSaveItem(const QString& item);

// ---- Messages --------------------------------------------------------------------------------

// Shows a message to the user. The engine knows no widgets: until the widget side installs its
// message box, messages go to the debug log.
using MessagePresenter = std::function<void(const QString& message)>;
void SetMessagePresenter(MessagePresenter presenter);
void ShowMessage(const QString& message);
// Settles what saves cut short left in file's folder and in the set-aside folder (see
// SettleStaleSaveWorkFolders) and shows the user what was finished, before the file is opened
// or a save measures it.
void SettleSaveLeftovers(const QString& file);
// A line for the operating system's log alone (never the Debug Log window).
void SystemLog(const QString& line);

}  // namespace FolderItemExtension
