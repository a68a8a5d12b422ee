// The first edit of a big JSON document (FirstEditSteps.h).
//   first_edit_bench FILE [PAUSE_MS]
// The file's top-level object starts with the member "first", whose value the edit changes.
#include "FirstEditSteps.h"
#include "json/ui/wndJSONViewer.h"

int main(int argc, char** argv) {
  AppEntry::KeepLargeBlocksMapped();
  BenchShell shell(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: first_edit_bench FILE [PAUSE_MS]\n");
    return 2;
  }
  firstedit::Kind<wndJSONViewer> kind;
  kind.table = [](wndJSONViewer* window) { return window->lstJSON(); };
  kind.listedRows = 2;
  kind.prepare = [](wndJSONViewer*) { return QString(); };
  kind.answer = [](wndJSONViewer* window, const QString& value) {
    window->FieldsPrompt = [value](const QString&, const QString&, const QString& name, const QString&, const QString&,
                                   const QString&, const QString&) { return std::optional<PromptFields>(PromptFields{name, value}); };
  };
  kind.beginEdit = [](wndJSONViewer* window) { window->BeginTreeEdit(ContentWork::TreeEditAction::Edit); };
  return firstedit::Run(shell, QFile::decodeName(argv[1]), argc > 2 ? QByteArray(argv[2]).toInt() : 3000, kind);
}
