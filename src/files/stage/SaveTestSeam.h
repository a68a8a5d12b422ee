#pragma once

#include <QString>

// Points between the steps of a safe save where a test can change the disk, to show that what
// changes there is caught, and system calls it can make answer as a file system that lacks them
// would ("renameat2"), so a fallback can be shown to keep the same promise. Only the tests
// install a seam; without one each point is a load of a pointer.
namespace SaveTestSeam {

class Seam {
 public:
  virtual ~Seam() = default;
  virtual void Reach(const QString& step) = 0;
  virtual bool Refuses(const char* call) = 0;
};

// The seam every point asks from now on, or none; it must outlive its installation.
void Install(Seam* seam);
Seam* Installed();

inline void Reach(const char* step) {
  if (Seam* seam = Installed()) seam->Reach(QString::fromLatin1(step));
}

inline bool CallRefused(const char* call) {
  Seam* seam = Installed();
  return seam && seam->Refuses(call);
}

}  // namespace SaveTestSeam
