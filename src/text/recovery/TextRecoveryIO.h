#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "core/Dictionary.h"
#include "text/recovery/TextRecoveryWork.h"

// The store side of text recovery: one private folder of record files held under an exclusive
// lock, and the worker that reads, writes and deletes records in it. Every function here runs on
// the recovery worker thread (ReleaseLock, IsHex and MatchesExpected also on the main thread);
// none keeps state. The requests and results are TextRecoveryWork's.
namespace TextRecoveryIO {

inline constexpr qint64 kRecordLimit = 100663296;  // bytes of a record file
inline constexpr qint64 kTextLimit = 67108864;     // UTF-8 bytes of a document's text
inline constexpr qint64 kBase64Limit = 94371840;   // bytes of "Text" in a record
inline constexpr const char* kFormat = "com.brevantco.norvalk.text-recovery";
inline constexpr const char* kLockName = ".recovery.lock";
inline constexpr const char* kRecordExtension = ".qrtext";

// ---- worker -------------------------------------------------------------------------------

// Runs one request and returns its result.
TextRecoveryWork::Reply Work(const TextRecoveryWork::Request& request);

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

void InitializeStore(const TextRecoveryWork::Init& request, TextRecoveryWork::InitResult& result);
bool OwnsStore(const TextRecoveryWork::StoreStep& request);
int OpenLockDescriptor(const QString& root, const QString& rootIdentity, int folderFd,
                       TextRecoveryWork::Outcome& result);
int CreateLockDescriptor(const QString& root, const QString& rootIdentity, int folderFd,
                         TextRecoveryWork::Outcome& result);
bool RepairLockPermissions(const QString& root, const QString& rootIdentity, int folderFd,
                           TextRecoveryWork::Outcome& result);
void ReleaseLock(int fd);

// ---- records ------------------------------------------------------------------------------

bool IsHex(const QString& text, qsizetype length);
// True when record is a valid record for id; then it has gained "DecodedText" (unless decode is
// false: the writer and the delete only need to know that the record is valid).
bool ValidRecord(Dictionary* record, const QString& id, bool decode = true);
// Root + "/" + id + ".qrtext"; empty for an invalid ID.
QString RecordFile(const TextRecoveryWork::StoreStep& request, const QString& id);
// A record file's bytes checked and parsed as ReadRecord does, without the store: raises
// IOException with the sentence for the user when they are not a valid record for id.
Dictionary RecordFromBytes(const QByteArray& bytes, const QString& id, bool decode = true);
// Raises IOException with the sentence for the user; an empty Dictionary with ok false when
// the token was found cancelled.
Dictionary ReadRecord(const TextRecoveryWork::StoreStep& request, const QString& id, bool& ok, bool decode = true);
// The "Fingerprint" and "FileIdentity" a read of the record would give, from the same safe read
// but without parsing: a record whose bytes equal a state once validated needs no new
// validation. Raises what ReadRecord raises before it parses; ok false when cancelled.
Dictionary RecordState(const TextRecoveryWork::StoreStep& request, const QString& id, bool& ok);
// The record as a write or a delete sees it: its state when that is the expected one, else the
// full read, whose refusal message then speaks.
Dictionary CheckedRecordState(const TextRecoveryWork::StoreStep& request, const std::optional<Dictionary>& expected,
                              const QString& id, bool& ok);
// Whether the file at the record's "SourcePath" holds its "DecodedText" byte for byte as a save in
// the record's encoding, line ending and byte-order mark writes it. False when the file cannot
// be read or the token was cancelled.
bool FileHoldsText(const Dictionary& record, const TextIOCancelTokenRef& token);
void ScanRecords(const TextRecoveryWork::Scan& request, TextRecoveryWork::ScanResult& result);
Dictionary Metadata(const Dictionary& record);
// The record's fingerprint and file identity are those of expected; false without expected.
bool MatchesExpected(const Dictionary* record, const std::optional<Dictionary>& expected);
void WriteRecord(const TextRecoveryWork::Write& request, TextRecoveryWork::WriteResult& result);
void DeleteRecord(const TextRecoveryWork::Delete& request, TextRecoveryWork::DeleteResult& result);

// The compact JSON of the record a WRITE request describes; empty with the refusal when the
// record would be too large or its reader would refuse it. textBytes receives the UTF-8 size.
QByteArray BuildRecordJSON(const TextRecoveryWork::Write& request, QString& refusal, qint64* textBytes = nullptr);

}  // namespace TextRecoveryIO
