// The first edit of a big XML document (FirstEditSteps.h).
//   first_edit_xml_bench FILE [PAUSE_MS] [value|rename]
// The document element's first child is the element "first", whose text or name the edit changes.
#include "FirstEditSteps.h"
#include "xml/ui/wndXMLViewer.h"

int main(int argc, char** argv) {
  AppEntry::KeepLargeBlocksMapped();
  BenchShell shell(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: first_edit_xml_bench FILE [PAUSE_MS] [value|rename]\n");
    return 2;
  }
  const bool rename = argc > 3 && QByteArray(argv[3]) == "rename";
  firstedit::Kind<wndXMLViewer> kind;
  kind.table = [](wndXMLViewer* window) { return window->lstXML(); };
  // A document element of many children is listed once expanded.
  kind.prepare = [](wndXMLViewer* window) {
    if (window->lstXML()->RowCount() == 1) {
      window->Rows().SetExpanded(0, true);
      (void)firstedit::Wait([&] { return !window->IsBusy() && window->lstXML()->RowCount() > 1; });
    }
    return QString();
  };
  kind.answer = [rename](wndXMLViewer* window, const QString& value) {
    window->FieldsPrompt = [value, rename](const QString&, const QString&, const QString& name, const QString&,
                                           const QString& old, const QString&) {
      return std::optional<XMLFieldAnswer>(rename ? XMLFieldAnswer{name + QStringLiteral("x"), old} : XMLFieldAnswer{name, value});
    };
  };
  kind.beginEdit = [](wndXMLViewer* window) { window->Work().BeginTreeEdit(ContentWork::TreeEditAction::Edit); };
  return firstedit::Run(shell, QFile::decodeName(argv[1]), argc > 2 ? QByteArray(argv[2]).toInt() : 3000, kind);
}
