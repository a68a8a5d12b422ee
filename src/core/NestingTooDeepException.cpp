/*
 * Builds the message from the limit: 512 gives "nested more than 512 levels deep".
 */
#include "core/NestingTooDeepException.h"

NestingTooDeepException::NestingTooDeepException(int limit)
    : RuntimeException(QStringLiteral("The value is nested more than %1 levels deep.").arg(limit)) {}
