#pragma once

struct DataEditorRequest;

// The point in a data-editor job right after its first look at the file, where a test can change
// the disk or stop the job, to show that the later checks catch it. Only the tests install a seam;
// without one the point is a load of a pointer.
namespace DataEditorTestSeam {

class Seam {
 public:
  virtual ~Seam() = default;
  // On the worker, with the job's request.
  virtual void AfterStamp(const DataEditorRequest& request) = 0;
};

// The seam every job asks from now on, or none; it must outlive its installation.
void Install(Seam* seam);
Seam* Installed();

inline void AfterStamp(const DataEditorRequest& request) {
  if (Seam* seam = Installed()) seam->AfterStamp(request);
}

}  // namespace DataEditorTestSeam
