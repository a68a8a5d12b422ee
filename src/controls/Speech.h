#pragma once

#include <QString>

#include <functional>

// The system's speech synthesiser, as the text controls use it: speak a text, interrupting any
// speech in progress. Speaking a single space ends the speech in progress.
namespace Speech {

using Speaker = std::function<void(const QString& text)>;

void Speak(const QString& text);
// Ends the speech in progress.
void Stop();
// Replaces the synthesiser (tests install a recorder); an empty speaker restores the system's.
void SetSpeaker(Speaker speaker);

}  // namespace Speech
