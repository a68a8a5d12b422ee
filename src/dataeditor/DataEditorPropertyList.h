#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QWidget;

// The property-list side of the data-editor window. The window and its load and save worker
// know a property list only through these interfaces and an opaque root handle, so neither links
// any property-list code.
//
// How the property-list area fills it: once at start-up (before any window opens), it calls
//   DataEditorPropertyList::Install({codec, [](QWidget* parent) { return new MyTreePane(parent); }});
// - codec: one shared PropertyListCodec. Parse and Encode run on the worker thread, several windows
//   at once, so they keep no state between calls. The root handle is whatever the area keeps as
//   a root value (std::shared_ptr<void> of its own type); the window only stores and passes it.
// - the factory: makes the tree editor as a child widget of parent. The pane is that widget (or
//   is owned by it) and goes away with the window; the window calls EditedStateChanged's owner
//   only on the main thread and disables Widget() while a job reads Value().
// Until Install runs, the window refuses property-list mode and the shell keeps its "not
// available" message for .plist files.
using PropertyListRoot = std::shared_ptr<void>;

class PropertyListCodec {
 public:
  virtual ~PropertyListCodec() = default;
  // The root value of the bytes; null for empty or invalid bytes. Worker thread.
  virtual PropertyListRoot Parse(const QByteArray& bytes) const = 0;
  // As Parse; when it refuses bytes for a reason the user can act on other than their being no
  // property list (they nest deeper than the editor opens), refusal says it. Worker thread.
  virtual PropertyListRoot ParseExplained(const QByteArray& bytes, QString& refusal) const {
    refusal.clear();
    return Parse(bytes);
  }
  // The bytes of the binary form when binary is true, else of the XML form; nullopt when the
  // tree cannot be encoded. Worker thread.
  virtual std::optional<QByteArray> Encode(const PropertyListRoot& root, bool binary) const = 0;
  // A new empty root of the kind "Dictionary", for a new document. Main thread.
  virtual PropertyListRoot NewDictionary() const = 0;
};

// The tree editor as the window sees it. Main thread only.
class PropertyListPane {
 public:
  virtual ~PropertyListPane() = default;
  virtual QWidget* Widget() = 0;
  // Shows a value tree as the saved state.
  virtual void LoadValue(const PropertyListRoot& root) = 0;
  // Commits a cell still being edited and gives the root; null when that commit is refused.
  virtual PropertyListRoot Value() = 0;
  // Unsaved changes, an in-place edit whose text changed included.
  virtual bool Edited() = 0;
  // Records the current state as saved.
  virtual void MarkSaved() = 0;
  virtual void ShowTreeActions() = 0;
  // The pane's commands as a menu for the window's bar, once its tree actions show; null before.
  virtual QMenu* CommandMenu() { return nullptr; }
  // Set by the window; the pane calls it whenever Edited changes.
  std::function<void()> EditedStateChanged;
  // Set by the window: the folder of its file, empty for a new document.
  std::function<QString()> DocumentFolder;
};

struct PropertyListSupport {
  std::shared_ptr<const PropertyListCodec> Codec;
  std::function<PropertyListPane*(QWidget* parent)> NewPane;
};

namespace DataEditorPropertyList {

void Install(PropertyListSupport support);
// Both parts present.
bool Available();
// The installed codec, or null.
std::shared_ptr<const PropertyListCodec> Codec();
// A new pane under parent, or null when none is installed.
PropertyListPane* NewPane(QWidget* parent);
// Forgets what was installed (tests).
void Reset();

}  // namespace DataEditorPropertyList
