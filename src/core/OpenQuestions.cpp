/*
 * Keeps the list of open modal questions, lets a caller dismiss them all, and holds back work
 * until the list is empty. A Scope adds its entry on construction and removes it on destruction;
 * the last one to leave releases the waiting callbacks. The lists are unlocked globals, which ties
 * them to one thread.
 */
#include "core/OpenQuestions.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>

namespace OpenQuestions {

namespace {

struct Entry {
  quint64 id;
  // Becomes null when the box is destroyed, which AnswerAll checks before answering.
  QPointer<QObject> box;
  std::function<void()> answer;
  // Set once AnswerAll has taken the entry, so a repeated or nested call does not answer it again.
  bool answered = false;
};

QList<Entry>& Entries() {
  static QList<Entry> entries;
  return entries;
}

QList<std::function<void()>>& Waiting() {
  static QList<std::function<void()>> waiting;
  return waiting;
}

quint64 gNextId = 1;

void RunWaitingSoon() {
  QList<std::function<void()>> waiting = std::move(Waiting());
  Waiting().clear();
  for (std::function<void()>& then : waiting) {
    // Queued, so that the callback runs from the event loop and not inside the Scope destructor
    // that triggered it.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(then), Qt::QueuedConnection);
  }
}

}  // namespace

Scope::Scope(QObject* box, std::function<void()> answer) : mId(gNextId++) {
  Entries().append(Entry{mId, box, std::move(answer)});
}

Scope::~Scope() {
  QList<Entry>& entries = Entries();
  // Looked up by id, since positions shift when other scopes leave; the newest entries come first.
  for (qsizetype i = entries.size() - 1; i >= 0; --i) {
    if (entries.at(i).id == mId) {
      entries.removeAt(i);
      break;
    }
  }
  if (entries.isEmpty() && !Waiting().isEmpty()) RunWaitingSoon();
}

int Count() { return static_cast<int>(Entries().size()); }

void AnswerAll() {
  // The answers run outside the list: one may end a loop whose question then leaves the list.
  QList<std::pair<QPointer<QObject>, std::function<void()>>> answers;
  QList<Entry>& entries = Entries();
  for (qsizetype i = entries.size() - 1; i >= 0; --i) {
    Entry& entry = entries[i];
    if (entry.answered) continue;
    entry.answered = true;
    answers.append({entry.box, entry.answer});
  }
  for (const auto& [box, answer] : answers) {
    // An earlier answer may have destroyed this box, so the pointer is tested just before use.
    if (box && answer) answer();
  }
}

void WhenNoneOpen(std::function<void()> then) {
  if (!then) return;
  Waiting().append(std::move(then));
  if (Entries().isEmpty()) RunWaitingSoon();
}

}  // namespace OpenQuestions
