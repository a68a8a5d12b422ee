#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include "core/Dictionary.h"
#include "text/TextCancelToken.h"

Q_DECLARE_METATYPE(TextIOCancelTokenRef)

// The store side of text recovery: one private folder of record files held under an exclusive
// lock, and the worker that reads, writes and deletes records in it. Every function here runs on
// the recovery worker thread (ReleaseLock, IsHex and MatchesExpected also on the main thread);
// none keeps state. Requests and results are Dictionaries with the keys the service sends.
namespace TextRecoveryIO {

inline constexpr qint64 kRecordLimit = 100663296;  // bytes of a record file
inline constexpr qint64 kTextLimit = 67108864;     // UTF-8 bytes of a document's text
inline constexpr qint64 kBase64Limit = 94371840;   // bytes of "Text" in a record
inline constexpr const char* kFormat = "com.brevantco.norvalk.text-recovery";
inline constexpr const char* kLockName = ".recovery.lock";
inline constexpr const char* kRecordExtension = ".qrtext";

// ---- worker -------------------------------------------------------------------------------

// Runs one request (a Dictionary in a Variant) and returns its result Dictionary.
QVariant Work(const QVariant& value);

// The token a request carries under "Token"; null when there is none.
TextIOCancelTokenRef TokenOf(const Dictionary& request);

// ---- paths and identities -------------------------------------------------------------------

// Drops trailing "/" but keeps a lone "/".
QString CleanPath(const QString& path);
// Hex of the cleaned path's UTF-8, ":", device, ":", inode and birth time; empty when the item is
// missing, of the other kind, not the user's, a link, a file with more than one link, or (with
// isPrivate) open to group or others.
QString SafeIdentity(const QString& path, bool directory, bool isPrivate);
// The descriptor and the path name the same live item of the right kind, owned by the user; a
// file must have exactly one link.
bool DescriptorMatchesPath(int fd, const QString& path, bool directory);
bool RootMatchesDescriptor(const QString& root, const QString& identity, int fd);
// Creates a missing folder 0700 (never touches an existing one) and gives its safe identity.
QString EnsureDirectory(const QString& folder, bool isPrivate);
int NativeErrorNumber();

// ---- store --------------------------------------------------------------------------------

void InitializeStore(const Dictionary& request, Dictionary& result);
bool OwnsStore(const Dictionary& request);
int OpenLockDescriptor(const QString& root, const QString& rootIdentity, int folderFd,
                       Dictionary& result);
int CreateLockDescriptor(const QString& root, const QString& rootIdentity, int folderFd,
                         Dictionary& result);
bool RepairLockPermissions(const QString& root, const QString& rootIdentity, int folderFd,
                           Dictionary& result);
void ReleaseLock(int fd);

// ---- records ------------------------------------------------------------------------------

bool IsHex(const QString& text, qsizetype length);
// True when record is a valid record for id; then it has gained "DecodedText" (unless decode is
// false: the writer and the delete only need to know that the record is valid).
bool ValidRecord(Dictionary* record, const QString& id, bool decode = true);
// Root + "/" + id + ".qrtext"; empty for an invalid ID.
QString RecordFile(const Dictionary& request, const QString& id);
// A record file's bytes checked and parsed as ReadRecord does, without the store: raises
// IOException with the sentence for the user when they are not a valid record for id.
Dictionary RecordFromBytes(const QByteArray& bytes, const QString& id, bool decode = true);
// Raises IOException with the sentence for the user; an empty Dictionary with ok false when
// the token was found cancelled.
Dictionary ReadRecord(const Dictionary& request, const QString& id, bool& ok, bool decode = true);
// The "Fingerprint" and "FileIdentity" a read of the record would give, from the same safe read
// but without parsing: a record whose bytes equal a state once validated needs no new
// validation. Raises what ReadRecord raises before it parses; ok false when cancelled.
Dictionary RecordState(const Dictionary& request, const QString& id, bool& ok);
// The record as a write or a delete sees it: its state when that is the expected one, else the
// full read, whose refusal message then speaks.
Dictionary CheckedRecordState(const Dictionary& request, const QString& id, bool& ok);
void ScanRecords(const Dictionary& request, Dictionary& result);
Dictionary Metadata(const Dictionary& record);
bool MatchesExpected(const Dictionary* record, const Dictionary& request);
void WriteRecord(const Dictionary& request, Dictionary& result);
void DeleteRecord(const Dictionary& request, Dictionary& result);

// The compact JSON of the record a WRITE request describes; empty with the refusal when the
// record would be too large or its reader would refuse it. textBytes receives the UTF-8 size.
QByteArray BuildRecordJSON(const Dictionary& request, QString& refusal, qint64* textBytes = nullptr);

}  // namespace TextRecoveryIO
