#pragma once

#include <QString>

#include <exception>

#include "windows/ShellDocuments.h"

// What the windows ask of the application above them. The application object implements it
// and installs itself for its lifetime; tests install a stand-in. Without one, no quit is
// pending, every tool action is allowed and each request does nothing. Main thread only.
class AppShell {
 public:
  virtual ~AppShell() = default;

  // The installed application; null before it exists and after it is gone.
  static AppShell* Current();
  // Installs the shell; a later install replaces it, and null removes it.
  static void Install(AppShell* shell);

  // ---- quit ----
  virtual bool IsQuitPending() const = 0;
  // False while a quit is pending: a tool that would start new work refuses.
  virtual bool AuthorizeToolAction() const = 0;
  // The quit the user chose to run without saving documents.
  virtual bool QuitsWithoutSaving() const = 0;
  // The one quit path; false when the quit was cancelled or waits.
  virtual bool RequestQuit() = 0;
  // The text recovery's timer on the lifecycle window.
  virtual void SetRecoveryTimer(bool on) = 0;

  // ---- documents ----
  // Puts the file at the head of the recent files; the editor names the data editor's mode
  // ("hex", "plist") and is empty for the other windows.
  virtual void RememberFile(const QString& file, FileReference reference, const QString& editor) = 0;
  // Opens the file in the window of its kind; false when none opened it.
  virtual bool OpenFile(const QString& file, FileReference reference) = 0;
  // The open dialog of the data editor in the mode.
  virtual void ChooseDataFile(bool propertyList) = 0;

  // ---- menus ----
  // Runs the menu command of that name; false when nothing handled it.
  virtual bool HandleMenuCommand(const QString& name) = 0;
  // What a window's commands can do has changed: the menus' enabling runs again soon.
  virtual void MenuStateChanged() = 0;

  // ---- window events ----
  // Whether a file dropped on a document window opens there, as on the start page.
  virtual bool AcceptsDroppedFile(const QString& file) = 0;
  // Where an exception from a window event ends up: the application's last-chance handler.
  virtual void UnhandledException(const std::exception& error) = 0;

  // ---- through the installed shell, where there may be none ----
  static bool QuitPending();
  // False only when a shell refuses.
  static bool ToolActionAllowed();
  static bool QuitWithoutSaving();
  static void Remember(const QString& file, FileReference reference, const QString& editor = QString());
  // The quit asked from the event loop after the current event: for a window whose own
  // handler (a finished save, a close) is still running.
  static void RequestQuitSoon();
};
