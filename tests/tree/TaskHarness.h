#pragma once

#include "tree/ContentWorkerRequest.h"
#include "json/JSONSourceTask.h"
#include "tree/StructuredSourceTask.h"
#include "xml/XMLSourceTask.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// The viewers' worker body, as a test drives it: started mark, a result with empty "error",
// the operation unless cancelled, a thrown failure as "error", then "cancelled".
namespace TaskHarness {

// The engine of a kind of document, as its window makes it.
inline std::shared_ptr<StructuredSourceTask> Engine(ContentWork::SourceKind kind) {
  if (kind == ContentWork::SourceKind::JSON) return std::make_shared<JSONSourceTask>();
  return std::make_shared<XMLSourceTask>();
}

// A reading operation with the task that runs it (Make gives it the engine of its kind).
template <typename Op>
struct Request : Op {
  ContentWork::SourceKind kind = ContentWork::SourceKind::XML;  // whose engine runs it
  std::shared_ptr<StructuredSourceTask> task;
};

// The operation on kind's bytes (a LOAD reads its file, or initialBytes) at path, where the
// operation has one.
template <typename Op>
Request<Op> Make(ContentWork::SourceKind kind, const QByteArray& bytes, const QString& path = QString()) {
  Request<Op> request;
  request.kind = kind;
  request.task = Engine(kind);
  if constexpr (requires { request.bytes; }) request.bytes = bytes;
  if constexpr (requires { request.path; }) request.path = path;
  return request;
}

void Step(StructuredSourceTask& task, const ContentWork::Load& request, ContentWork::LoadResult& result);
void Step(StructuredSourceTask& task, const ContentWork::Children& request, ContentWork::ChildrenResult& result);
void Step(StructuredSourceTask& task, const ContentWork::Details& request, ContentWork::DetailsResult& result);
void Step(StructuredSourceTask& task, const ContentWork::Search& request, ContentWork::SearchResult& result);
// The failure text of the exception being handled, as the worker body writes it.
QString Failure();

// Runs the request on the calling thread with the request's task (a new one when it has none).
template <typename Op>
std::shared_ptr<typename Op::Result> Run(Request<Op>& request) {
  if (!request.task) request.task = Engine(request.kind);
  StructuredSourceTask& task = *request.task;
  task.MarkStarted();
  auto result = std::make_shared<typename Op::Result>();
  if (!task.IsCancelled()) {
    try {
      Step(task, static_cast<const Op&>(request), *result);
    } catch (...) {
      result->error = Failure();
    }
  }
  result->cancelled = task.IsCancelled();
  return result;
}

// Shorthands that fail the test on an "error".
QList<SourceNodeRow> Children(ContentWork::SourceKind kind, const QByteArray& bytes, const QString& path);
QString Details(ContentWork::SourceKind kind, const QByteArray& bytes, const QString& path, ContentWork::DetailsPurpose purpose);

}  // namespace TaskHarness
