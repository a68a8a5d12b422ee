#pragma once

#include <QLineEdit>

#include <limits>

// A line edit holds at most 32,767 characters unless told otherwise, and cuts a longer paste
// without a word. A field that holds a document's value takes it whole.
namespace FieldLength {

inline constexpr int kUnlimited = std::numeric_limits<int>::max();

inline void Unlimit(QLineEdit* field) {
  if (field) field->setMaxLength(kUnlimited);
}

}  // namespace FieldLength
