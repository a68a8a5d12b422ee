#pragma once

#include "text/TextCancelToken.h"
#include "text/TextIOSteps.h"
#include "files/stage/NativeOutputStageLease.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

class PlatformSHA256;
class TextFileDescriptor;

// The file work of the plain-text editor, away from the main thread: reading, decoding, save
// preparation and the staged write. No state between calls; every operation may run on several
// worker threads at once. Text recovery and the data editor use the reading, signature, token
// and write operations directly.
namespace TextFileIO {

inline constexpr qint64 kChunkSize = 262144;
inline constexpr quint64 kOpeningLimit = 31457280;
inline constexpr qint64 kLargeFileThreshold = 10485760;

// ---- The step frame and the cancel token ------------------------------------------------------

// Runs the request's step and returns that step's own result type; never raises.
TextIO::Reply Work(const TextIORequest& request);

TextIOCancelTokenRef NewToken();
void Cancel(const TextIOCancelTokenRef& token);
bool Cancelled(const TextIOCancelTokenRef& token);

// ---- Reading ------------------------------------------------------------------------------

// The whole content of file, read in chunks; empty when the token was cancelled. limit 0 means
// none. Raises IOException. Anything but a regular file is refused before a byte is read.
QByteArray ReadBytes(const QString& file, quint64 limit, const TextIOCancelTokenRef& token,
                     const QString& limitMessage);

// Reads the size bytes of an open file in chunks, testing the token before each, into whole and
// through digest (either may be null); false when the token was found cancelled. Raises
// IOException for a short read and for a file whose length changed meanwhile.
bool ReadPieces(TextFileDescriptor& descriptor, qint64 size, const TextIOCancelTokenRef& token,
                QByteArray* whole, PlatformSHA256* digest);

// The OPEN step.
void ReadText(const TextIO::Open& request, const TextIOCancelTokenRef& token, TextIO::OpenResult& result);

// Whether an opened file is large enough to be confirmed before its text is shown: its raw
// bytes (not the decoded text) reach 10 MiB.
bool NeedsLargeFileConfirmation(const TextIO::ReadResult& result);

// Device and inode of the file, links resolved, as "device:inode"; empty for none or missing.
QString Identity(const QString& file);

// "missing", "folder" or the upper-case hexadecimal SHA-256 of the file's bytes; empty when the
// token was cancelled. Raises IOException.
QString Signature(const QString& file, const TextIOCancelTokenRef& token);

// The signature form of bytes in memory.
QString SignatureOf(QByteArrayView bytes);

// ---- Decoding -----------------------------------------------------------------------------

// The DECODE step; also the end of OPEN, which passes what it read and no chosen encoding.
void DecodeText(const TextIO::Decode& request, TextIO::DecodeResult& result);
void DecodeRaw(const QByteArray& raw, const std::optional<qint64>& encodingCode, TextIO::ReadResult& result);

QString DetectLineEnding(QByteArrayView text);
bool LooksBinary(QByteArrayView data);

// ---- Saving -------------------------------------------------------------------------------

// The bytes a save of text writes: its line ends made lineEnding ("\r\n", "\r", else LF), encoded
// by the code, after the byte-order mark when bom. False when the encoding cannot hold the text.
bool EncodeForSave(const QString& text, const QString& lineEnding, qint64 encodingCode, bool bom, QByteArray& output);

// The PREPARE_SAVE step.
void PrepareSave(const TextIO::PrepareSave& request, const TextIOCancelTokenRef& token,
                 TextIO::PrepareSaveResult& result);

// The WRITE step, through the files area's staged safe save. A step that carries a hold waits
// for it (or for its token) before its first byte.
void WriteText(const TextIO::Write& request, const TextIOCancelTokenRef& token, TextIO::WriteResult& result);

// Replaces the staged save that WriteText uses (an empty factory restores the files area's
// lease). For tests; set before any worker runs.
void SetOutputStageFactory(OutputStageLeaseFactory factory);

}  // namespace TextFileIO
