#pragma once

#include "core/CancelTokenRef.h"

// The file steps' name for the one cancel token; made by TextFileIO::NewToken.
using TextIOCancelToken = CancelToken;
using TextIOCancelTokenRef = CancelTokenRef;
