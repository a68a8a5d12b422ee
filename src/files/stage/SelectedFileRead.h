#pragma once

#include <QString>

#include <functional>

class Dictionary;

// Reading a file the user chose, apart from the identity helpers so that their many includers
// do not take the dictionary with them.
namespace QuorrinOutputSafety {

using SelectedFileReader = std::function<void(const QString& file, Dictionary& request)>;

// Runs reader over file and carries its outcome out: the reader's exception reaches the caller
// as it was raised. Anything that is not a regular file is refused before the reader runs.
void ReadSelectedFile(const QString& file, const SelectedFileReader& reader, Dictionary& request);

}  // namespace QuorrinOutputSafety
