#pragma once

#include <QString>

#include <functional>

#include "windows/WindowBRV.h"

class HTMLViewerBRV;

// The release notes shipped with the program, in a floating window. Links open in the browser
// only when they lead to the maker's site.
class wndVersionHistory : public WindowBRV {
  Q_OBJECT
 public:
  explicit wndVersionHistory(QWidget* parent = nullptr);

  bool HandleMenuCommand(const QString& itemName) override;

  // Shows the shipped page: the open window comes forward unchanged, else a new one loads it.
  // Without the page only a message is shown.
  static void ShowReleaseNotes();

  // Where the shipped page is; empty or missing means none. Tests point it elsewhere.
  static std::function<QString()> LocatePage;

  HTMLViewerBRV* htmlMessage = nullptr;
};
