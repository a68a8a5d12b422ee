#pragma once

#include "dataeditor/DataEditorPropertyList.h"
#include "core/plist/PlistObject.h"

class ctnPropertyListEditorBRV;

// Fills the data-editor window's property-list seam with our codec and tree editor.
namespace PropertyListEditorShell {

// Once at start-up, before any window opens.
void Install();

// The seam's root handle and our values, both ways.
PropertyListRoot ToRoot(const PlistRef& value);
PlistRef FromRoot(const PropertyListRoot& root);

// The tree editor behind a pane the seam made, or null.
ctnPropertyListEditorBRV* EditorOf(PropertyListPane* pane);

}  // namespace PropertyListEditorShell
