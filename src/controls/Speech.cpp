/*
 * Sends spoken text to one process-wide speaker, or to the system's engine while none is
 * installed.
 */
#include "controls/Speech.h"

#include "prefs/CoreBasicUI.h"

#ifdef NORVALK_HAVE_SPEECH
#include <QTextToSpeech>
#endif

namespace Speech {
namespace {

Speaker& Installed() {
  static Speaker speaker;
  return speaker;
}

void SpeakWithSystem(const QString& text) {
#ifdef NORVALK_HAVE_SPEECH
  static QTextToSpeech* engine = nullptr;
  if (!engine) engine = new QTextToSpeech();
  // Stopping first lets a new text interrupt the old one; a blank text, such as the single space
  // from Stop(), then starts nothing.
  engine->stop();
  if (!text.trimmed().isEmpty()) engine->say(text);
#else
  if (!text.trimmed().isEmpty()) CoreBasicUI::DebugLogBRV(QStringLiteral("Speech is not available on this system."));
#endif
}

}  // namespace

void Speak(const QString& text) {
  if (Installed()) {
    Installed()(text);
    return;
  }
  SpeakWithSystem(text);
}

void Stop() { Speak(QStringLiteral(" ")); }

void SetSpeaker(Speaker speaker) { Installed() = std::move(speaker); }

}  // namespace Speech
