/*
 * Keeps the functions that open or create each kind of document window, in one registry keyed by
 * the kind's integer value. Setting a kind again replaces its earlier function.
 */
#include "app/DocumentWindows.h"

#include <QHash>

namespace {

struct Registry {
  QHash<int, DocumentWindows::Opener> openers;
  QHash<int, DocumentWindows::Creator> creators;
  DocumentWindows::DataEditorFactory dataEditor;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

namespace DocumentWindows {

void SetOpener(DocumentKind kind, Opener opener) { TheRegistry().openers.insert(int(kind), std::move(opener)); }
// A kind without an opener yields an empty function; test it before calling. CreatorFor and
// DataEditor behave alike.
Opener OpenerFor(DocumentKind kind) { return TheRegistry().openers.value(int(kind)); }
void SetCreator(DocumentKind kind, Creator creator) { TheRegistry().creators.insert(int(kind), std::move(creator)); }
Creator CreatorFor(DocumentKind kind) { return TheRegistry().creators.value(int(kind)); }
void SetDataEditorFactory(DataEditorFactory factory) { TheRegistry().dataEditor = std::move(factory); }
DataEditorFactory DataEditor() { return TheRegistry().dataEditor; }

// Creators and the data-editor factory go as well.
void Reset() { TheRegistry() = Registry(); }

QString NotAvailableMessage(DocumentKind kind, const QString& fileName) {
  QString text = QStringLiteral("The %1 document window is not available in this version of Norvalk yet.")
                     .arg(DocumentKinds::KindName(kind));
  // Added after arg() has run, so a file name that contains "%1" is kept as it is.
  if (!fileName.isEmpty()) text += QStringLiteral("\n\n") + fileName;
  return text;
}

}  // namespace DocumentWindows
