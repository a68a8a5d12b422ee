#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>

#include "files/stage/FolderItemExtensionStage.h"

// Helpers over file items of the files library: folders and locations, text with its encoding,
// temporary items and the direct safe replace, messages. The paths, names and work folders the
// staged writer stands on are in FolderItemExtensionStage.h.
namespace FolderItemExtension {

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

// ---- Encoded text ---------------------------------------------------------------------------

// Bytes tagged with an IANA encoding name; an empty name means untagged (raw bytes).
struct EncodedText {
  QByteArray Bytes;
  QString Encoding;
};

// Writes the byte-order mark of text's Unicode form ("UTF-16" as little-endian); nothing for
// UTF-8, the legacy encodings and untagged bytes.
void WriteEncodingBitsBRV(QIODevice& stream, const EncodedText& text);

// ---- Direct safe replace and temporary items --------------------------------------------

// The per-user private (0700) folder for temporary items; empty when it cannot be made safely.
QString PrivateTempFolder();
QString GetTempFolderItemBRV(bool create, const QString& extension = {}, const QString& folder = {});

// The program's own text files (logs, reports, pages): the text, its mark unless omitted, saved
// through the one save procedure; a failure is shown (or logged) with the destination.
bool SaveInfoToFileBRV(const QString& destination, const EncodedText& text, bool showErrors,
                       bool omitMark);

// ---- Messages --------------------------------------------------------------------------------

// Shows a message to the user. The engine knows no widgets: until the widget side installs its
// message box, messages go to the debug log.
using MessagePresenter = std::function<void(const QString& message)>;
void SetMessagePresenter(MessagePresenter presenter);
void ShowMessage(const QString& message);
// A line for the operating system's log alone (never the Debug Log window).
void SystemLog(const QString& line);

}  // namespace FolderItemExtension
