#include "dataeditor/plist/ui/PropertyListEditorShell.h"

#include <QObject>

#include "dataeditor/plist/PropertyListDocumentBRV.h"
#include "dataeditor/plist/ui/ctnPropertyListEditorBRV.h"

namespace {

// The handle holds the root reference itself, so the window keeps the tree alive.
struct RootHolder {
  PlistRef value;
};

class Codec final : public PropertyListCodec {
 public:
  PropertyListRoot Parse(const QByteArray& bytes) const override {
    return PropertyListEditorShell::ToRoot(PropertyListDocumentBRV::Parse(bytes));
  }
  std::optional<QByteArray> Encode(const PropertyListRoot& root, bool binary) const override {
    QByteArray bytes;
    if (!PropertyListDocumentBRV::Encode(PropertyListEditorShell::FromRoot(root), binary, bytes)) return std::nullopt;
    return bytes;
  }
  PropertyListRoot NewDictionary() const override {
    return PropertyListEditorShell::ToRoot(PropertyListDocumentBRV::NewValue(QStringLiteral("Dictionary")));
  }
};

// Owned by the editor widget, so it goes away with the window.
class Pane final : public QObject, public PropertyListPane {
 public:
  explicit Pane(ctnPropertyListEditorBRV* editor) : QObject(editor), mEditor(editor) {
    QObject::connect(editor, &ctnPropertyListEditorBRV::EditedStateChanged, this, [this] {
      if (EditedStateChanged) EditedStateChanged();
    });
    editor->DocumentFolder = [this] { return DocumentFolder ? DocumentFolder() : QString(); };
  }
  QWidget* Widget() override { return mEditor; }
  void LoadValue(const PropertyListRoot& root) override { mEditor->LoadValue(PropertyListEditorShell::FromRoot(root)); }
  PropertyListRoot Value() override { return PropertyListEditorShell::ToRoot(mEditor->Value()); }
  bool Edited() override { return mEditor->Edited(); }
  void MarkSaved() override { mEditor->MarkSaved(); }
  void ShowTreeActions() override { mEditor->ShowTreeActions(); }
  ctnPropertyListEditorBRV* Editor() const { return mEditor; }

 private:
  ctnPropertyListEditorBRV* mEditor;
};

}  // namespace

namespace PropertyListEditorShell {

PropertyListRoot ToRoot(const PlistRef& value) {
  if (!value) return {};
  return std::make_shared<RootHolder>(RootHolder{value});
}

PlistRef FromRoot(const PropertyListRoot& root) {
  return root ? static_cast<const RootHolder*>(root.get())->value : PlistRef();
}

ctnPropertyListEditorBRV* EditorOf(PropertyListPane* pane) {
  auto* ours = dynamic_cast<Pane*>(pane);
  return ours ? ours->Editor() : nullptr;
}

void Install() {
  PropertyListSupport support;
  support.Codec = std::make_shared<Codec>();
  support.NewPane = [](QWidget* parent) -> PropertyListPane* {
    return new Pane(new ctnPropertyListEditorBRV(parent));
  };
  DataEditorPropertyList::Install(std::move(support));
}

}  // namespace PropertyListEditorShell
