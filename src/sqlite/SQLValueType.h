#pragma once

#include <QString>

// Value-type codes of a result value, as a page row's cells (SQLCell) keep them.
namespace SQLValueType {

constexpr int Null = 0;
constexpr int Real = 7;
constexpr int Blob = 14;
constexpr int Text = 18;
constexpr int Integer = 19;

// The record form's kind of a stored value: "Null", "Integer", "Real", "Blob", else "Text".
QString KindName(int code);

}  // namespace SQLValueType
