#pragma once

#include <QString>

#include <optional>

class QWidget;
struct FileType;

// The questions every tree document window asks, each with the caution icon.
namespace ViewerDialogs {

// The save dialog, which never asks about replacing: the window asks that itself once the
// destination has been checked. nullopt when cancelled.
std::optional<QString> AskSaveDestination(QWidget* parent, const QString& title, const QString& suggestedName,
                                          const QString& currentFile, const FileType* fileType);
// "Replace “name”?": true for Replace.
bool AskReplace(const QString& fileName);
// "Save changes to “name”?": 1 Save, -1 Don’t Save, 0 Cancel.
int AskSaveChanges(const QString& documentName);
// "Stop this operation and close?": 1 Stop and Close.
int AskStopAndClose();

}  // namespace ViewerDialogs
