#include "files/FileMeasure.h"

namespace Files {

Measurement Measure(const QString& path, const MeasureSteps& steps) {
  Measurement measured;
  measured.Before = FileSnapshot::Of(path, steps.FollowLinks);
  if (steps.Admit && !steps.Admit(measured.Before)) return measured;
  measured.Hex = FileSnapshot::SignatureHex(path, steps.FollowLinks, steps.Cancelled, steps.Messages, steps.Chunk,
                                            &measured.Seen, steps.Kind);
  measured.Hashed = true;
  measured.After = FileSnapshot::Of(path, steps.FollowLinks);
  return measured;
}

}  // namespace Files
