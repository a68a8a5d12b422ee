#pragma once

#include <QString>

class Dictionary;

// Value-type codes of a result value, and how a page row (SQLPageRow) keeps them: key
// "storage<i>" holds the code of column i.
namespace SQLValueType {

constexpr int Null = 0;
constexpr int Real = 7;
constexpr int Blob = 14;
constexpr int Text = 18;
constexpr int Integer = 19;

// The page-row key of column's code, and the code a page row holds for it (Null when absent).
QString StorageKey(qsizetype column);
int StorageAt(const Dictionary& row, qsizetype column);

// The record form's kind of a stored value: "Null", "Integer", "Real", "Blob", else "Text".
QString KindName(int code);

}  // namespace SQLValueType
