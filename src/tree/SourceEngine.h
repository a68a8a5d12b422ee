#pragma once

#include <concepts>
#include <memory>

class SourceEditing;
class StructuredSourceTask;

// The engine a tree window hands its content worker: one object of the document's kind, reached
// as its task (the flags and the reading side) and as its editing side. Only an engine that
// edits can be held, so every operation of the worker has a step on it.
class SourceEngine {
 public:
  SourceEngine() = default;
  template <typename Engine>
    requires std::derived_from<Engine, StructuredSourceTask> && std::derived_from<Engine, SourceEditing>
  SourceEngine(std::shared_ptr<Engine> engine)  // NOLINT(google-explicit-constructor): a handle of any engine
      : mEditing(engine.get()), mTask(std::move(engine)) {}

  explicit operator bool() const { return bool(mTask); }
  StructuredSourceTask* operator->() const { return mTask.get(); }
  StructuredSourceTask& Task() const { return *mTask; }
  SourceEditing& Editing() const { return *mEditing; }

 private:
  SourceEditing* mEditing = nullptr;
  std::shared_ptr<StructuredSourceTask> mTask;
};
