/*
 * Supplies the parts of the harness that are not templates. The Step overloads let Run pick the
 * task's method from the type of the operation, and Failure turns what that method throws into the
 * error text. Children and Details wrap Make and Run for tests that want just the answer.
 */
#include "tree/TaskHarness.h"
#include "tree/base/StepCancelled.h"

#include <gtest/gtest.h>

namespace TaskHarness {

void Step(StructuredSourceTask& task, const ContentWork::Load& request, ContentWork::LoadResult& result) {
  task.ReadSource(request, result);
}
void Step(StructuredSourceTask& task, const ContentWork::Children& request, ContentWork::ChildrenResult& result) {
  task.PrepareChildren(request, result);
}
void Step(StructuredSourceTask& task, const ContentWork::Details& request, ContentWork::DetailsResult& result) {
  task.PrepareDetails(request, result);
}
void Step(StructuredSourceTask& task, const ContentWork::Search& request, ContentWork::SearchResult& result) {
  task.PrepareSearch(request, result);
}

// Call it only from inside a catch block: the bare throw rethrows the exception being handled and
// ends the program when there is none. An exception not derived from the listed types passes
// through to the caller.
QString Failure() {
  try {
    throw;
  } catch (const StepCancelled&) {
    return QString();
  } catch (const RuntimeException& e) {
    return e.Message().isEmpty() ? QStringLiteral("The source operation could not finish.") : e.Message();
  } catch (const std::exception&) {
    return QStringLiteral("The source operation could not finish.");
  }
}

QList<SourceNodeRow> Children(ContentWork::SourceKind kind, const QByteArray& bytes, const QString& path) {
  auto request = Make<ContentWork::Children>(kind, bytes, path);
  auto result = Run(request);
  EXPECT_EQ(result->error, QString()) << path.toStdString();
  return result->rows.value_or(QList<SourceNodeRow>());
}

QString Details(ContentWork::SourceKind kind, const QByteArray& bytes, const QString& path, ContentWork::DetailsPurpose purpose) {
  auto request = Make<ContentWork::Details>(kind, bytes, path);
  request.purpose = purpose;
  auto result = Run(request);
  EXPECT_EQ(result->error, QString()) << path.toStdString();
  return result->text.value_or(QString());
}

}  // namespace TaskHarness
