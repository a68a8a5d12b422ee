#pragma once

#include <QString>

#include <variant>

// What a tree window's work hands its window to show or do, as values. The window applies each
// one as it comes (SourceViewerHost::Apply), so a message box is up while the step that showed
// it waits, as before; a test reads them without a window. No apply runs inside another: what
// the work hands while the window applies an outcome comes once that apply has returned.
namespace SourceViewerOutcome {

// The preview pane's text.
struct Content {
  QString text;
};
// The search field's status line ("Searching…", "3 matches").
struct SearchStatus {
  QString text;
};
// The search field's pause before its query: started again, or stopped.
struct SearchTimer {
  bool running = false;
};
// An application-modal message box: the first line its header, the rest its description.
struct Message {
  QString text;
};
// The window's file was loaded or saved: represent it, title the window, remember it.
struct Opened {
  QString file;
};
// The window's changed mark.
struct Changed {
  bool changed = false;
};
// Put on the clipboard as plain text.
struct Copied {
  QString text;
};
// The window closes.
struct Close {};
// The application's ordinary quit: other windows still ask about their changes.
struct Quit {};
// The save dialog; the window answers with SourceViewerWork::SaveDestinationChosen.
struct AskSaveDestination {
  QString title;
  QString suggestedName;
};
// Whether to replace the existing file; answered with SourceViewerWork::ReplaceAnswered.
struct AskReplace {
  QString fileName;
};

using Outcome = std::variant<Content, SearchStatus, SearchTimer, Message, Opened, Changed, Copied, Close, Quit,
                             AskSaveDestination, AskReplace>;

}  // namespace SourceViewerOutcome
