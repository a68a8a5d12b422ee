#pragma once

#include "files/FileBytesIO.h"

// What a save destination was when it was checked: the file as it stood while it was hashed,
// with the hex of its bytes (empty only when the check was cancelled while hashing), or a
// missing one, and whether it settled. A snapshot is never taken of a folder.
using DestinationSnapshotInfo = FileBytesIO::Measured;
