/*
 * Connects the property-list reader, writer and editor widget to the interfaces through which the
 * host uses them. The host holds a tree only as a PropertyListRoot handle, which points to a
 * RootHolder made here. The preference flag travels in that handle from Codec's parse into the
 * Pane and out again to Codec's encode. Install hands both the codec and the pane factory to the
 * host.
 */
#include "dataeditor/plist/ui/PropertyListEditorShell.h"

#include <QObject>

#include "core/plist/PlistCodec.h"
#include "dataeditor/plist/PropertyListDocumentBRV.h"
#include "dataeditor/plist/ui/ctnPropertyListEditorBRV.h"

namespace {

// The handle holds the root reference itself, so the window keeps the tree alive, and
// whether the file was written in the preference files' forms, so a save keeps them.
struct RootHolder {
  PlistRef value;
  bool preferenceForms = false;
};

bool PreferenceForms(const PropertyListRoot& root) {
  // The cast is unchecked, so it holds only for handles that came from MakeRoot.
  return root && static_cast<const RootHolder*>(root.get())->preferenceForms;
}

PropertyListRoot MakeRoot(const PlistRef& value, bool preferenceForms) {
  // A null tree gives a null handle, so a caller can recognise a failed parse by the handle alone.
  if (!value) return {};
  return std::make_shared<RootHolder>(RootHolder{value, preferenceForms});
}

class Codec final : public PropertyListCodec {
 public:
  PropertyListRoot Parse(const QByteArray& bytes) const override {
    QString refusal;
    return ParseExplained(bytes, refusal);
  }
  PropertyListRoot ParseExplained(const QByteArray& bytes, QString& refusal) const override {
    bool preferenceForms = false;
    bool tooDeep = false;
    const PlistRef value = PropertyListDocumentBRV::Parse(bytes, &preferenceForms, &tooDeep);
    // Only excessive nesting gets a message; with any other failure the handle is null and refusal
    // is empty.
    refusal = value || !tooDeep ? QString()
                                : QStringLiteral("This property list nests deeper than the %1 levels the editor opens.")
                                      .arg(PlistCodec::kMaximumDepth);
    return MakeRoot(value, preferenceForms);
  }
  std::optional<QByteArray> Encode(const PropertyListRoot& root, bool binary) const override {
    QByteArray bytes;
    // A null handle becomes a null tree, which the encoder refuses, so it ends as nullopt too.
    if (!PropertyListDocumentBRV::Encode(PropertyListEditorShell::FromRoot(root), binary, bytes, PreferenceForms(root)))
      return std::nullopt;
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
      // The callback is looked up at each signal, so the host may set or replace it after the pane
      // is built.
      if (EditedStateChanged) EditedStateChanged();
    });
    editor->DocumentFolder = [this] { return DocumentFolder ? DocumentFolder() : QString(); };
  }
  QWidget* Widget() override { return mEditor; }
  void LoadValue(const PropertyListRoot& root) override {
    // The editor is given the bare tree, so the pane remembers the flag and Value() joins the two
    // again.
    mPreferenceForms = PreferenceForms(root);
    mEditor->LoadValue(PropertyListEditorShell::FromRoot(root));
  }
  PropertyListRoot Value() override { return MakeRoot(mEditor->Value(), mPreferenceForms); }
  bool Edited() override { return mEditor->Edited(); }
  void MarkSaved() override { mEditor->MarkSaved(); }
  void ShowTreeActions() override { mEditor->ShowTreeActions(); }
  QMenu* CommandMenu() override { return mEditor->CommandMenu(); }
  ctnPropertyListEditorBRV* Editor() const { return mEditor; }

 private:
  ctnPropertyListEditorBRV* mEditor;
  bool mPreferenceForms = false;
};

}  // namespace

namespace PropertyListEditorShell {

// A tree that arrives without a handle is marked as standard, so its XML is written in the
// standard dialect.
PropertyListRoot ToRoot(const PlistRef& value) { return MakeRoot(value, false); }

PlistRef FromRoot(const PropertyListRoot& root) {
  return root ? static_cast<const RootHolder*>(root.get())->value : PlistRef();
}

ctnPropertyListEditorBRV* EditorOf(PropertyListPane* pane) {
  // Gives null for a null pane or one of another class.
  auto* ours = dynamic_cast<Pane*>(pane);
  return ours ? ours->Editor() : nullptr;
}

void Install() {
  PropertyListSupport support;
  support.Codec = std::make_shared<Codec>();
  support.NewPane = [](QWidget* parent) -> PropertyListPane* {
    // The parent goes to the editor alone; the pane makes itself a child of that editor and is
    // deleted along with it.
    return new Pane(new ctnPropertyListEditorBRV(parent));
  };
  DataEditorPropertyList::Install(std::move(support));
}

}  // namespace PropertyListEditorShell
