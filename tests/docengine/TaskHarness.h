#pragma once

#include "docengine/StructuredSourceTask.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// The viewers' worker body, as a test drives it: started mark, a result with empty "error",
// the operation unless cancelled, a thrown failure as "error", then "cancelled" and hand-over.
namespace TaskHarness {

ContentWorkerRequest Request(const QString& operation, const QString& kind, const QByteArray& bytes,
                             const QString& path = QString());

// Runs the request on the calling thread with the request's task (a new one when it has none).
std::shared_ptr<ContentWorkerResult> Run(ContentWorkerRequest& request);

// Shorthands that fail the test on an "error".
QList<SourceNodeRow> Children(const QString& kind, const QByteArray& bytes, const QString& path);
QString Details(const QString& kind, const QByteArray& bytes, const QString& path, const QString& purpose);

}  // namespace TaskHarness
