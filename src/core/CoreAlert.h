#pragma once

#include <QString>

#include <functional>

// The plain modal message box, as seen from code that knows no widgets. The application
// installs a box that shows the text; until then (and in tests) the text goes to the core log.
namespace CoreAlert {

using Presenter = std::function<void(const QString&)>;

// Replaces the presenter; an empty function restores the default.
void SetPresenter(Presenter presenter);
// Shows the text and returns when the user has closed the box. Main thread only.
void Show(const QString& text);

}  // namespace CoreAlert
