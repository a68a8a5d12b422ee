#pragma once

namespace Files {

// The SHA-256, or the fast check of this run only (see ByteCheck), never stored.
enum class SignatureKind { SHA256, Check };

}  // namespace Files
