#pragma once

#include "windows/ShellDocuments.h"

// The file metadata service as the application's lifecycle sees it, and the desktop host it
// works through (quit state, opening, revealing, the report box).
class FileMetadataService final : public BackgroundService {
 public:
  void Initialize() override;
  bool IsBusy() override;
  // An open or reveal the user asked for; the queue of reads is the program's own.
  bool HasUserWork() override;
  void RequestStop() override;
  void Shutdown() override;

  // Installs the host and returns the service for the application's slot; main.cpp calls it
  // first.
  static BackgroundService* Install();
};
