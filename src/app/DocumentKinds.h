#pragma once

#include <QString>

// The document windows a file can open in, chosen by the file name's extension.
enum class DocumentKind { Binary, PropertyList, JSON, XML, SQLite, Text, Unsupported };

namespace DocumentKinds {

// The kind for a file name: the lower-case text after its last ".", a name without an
// extension (README, .profile, notes.) opening as text.
DocumentKind KindForFileName(const QString& name);

// A short plain name of the kind ("JSON", "SQLite", …) for messages.
QString KindName(DocumentKind kind);

}  // namespace DocumentKinds
