#pragma once

#include <QString>

class NativeOutputStageLease;

namespace CoreEngine {

// Prepares lease for destination and gives the staging file to write (not created yet).
// Raises NilObjectException for no lease and IOException with the lease's message when the
// preparation fails; the caller cleans the lease up in every case.
QString NewStagingFile(const QString& destination, NativeOutputStageLease* lease);

}  // namespace CoreEngine
