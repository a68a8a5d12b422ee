#pragma once

#include <QObject>

#include <functional>

// The message boxes, questions, prompts and file dialogs now waiting for an answer in a modal
// loop of their own. A quit answers them with their non-destructive choice (Cancel, OK, the
// dialog's close) instead of taking them for work, and goes on once their loops have returned.
// Main thread only.
namespace OpenQuestions {

// Registers one waiting question for its lifetime; `answer` dismisses it without destroying
// anything (it must make the modal loop return).
class Scope {
 public:
  Scope(QObject* box, std::function<void()> answer);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  quint64 mId;
};

int Count();
// Answers every waiting question, innermost first.
void AnswerAll();
// Runs `then` from the event loop once no question waits any longer (at once, queued, when none
// does).
void WhenNoneOpen(std::function<void()> then);

}  // namespace OpenQuestions
