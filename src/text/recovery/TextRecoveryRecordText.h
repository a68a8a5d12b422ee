#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include "core/Dictionary.h"

// The record format's field rules and its compact JSON, shared by the reader and the writer.
namespace TextRecoveryIO::RecordText {

// A JSON string as UTF-8: a QString, or the raw bytes the reader keeps for "Text".
bool IsString(const QVariant& value);
QByteArray Utf8Of(const QVariant& value);
bool IsNumber(const QVariant& value);
bool IsBoolean(const QVariant& value);

// Every rule of a record but those of the decoded text: fourteen keys of the right types and
// values, the ID equal to id, and "Text" within its size.
bool ValidFields(const Dictionary& record, const QString& id);

// Appends value as JSON: strings escaped, numbers in the shortest exact form, Booleans; any
// other value as null, which no reader accepts.
void AppendJSONValue(QByteArray& out, const QVariant& value);

}  // namespace TextRecoveryIO::RecordText
