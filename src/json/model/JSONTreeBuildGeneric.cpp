// Compiles the shared tree builder as BuildGeneric, and lets Best choose at run time between it
// and BuildHaswell by processor features.
#define NORVALK_JSON_BUILD_NAME BuildGeneric
#include "json/model/JSONTreeBuild.inc"

namespace JSONTreeBuild {

BuildFunction Best() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("pclmul") &&
      __builtin_cpu_supports("popcnt"))
    return &BuildHaswell;
#endif
  return &BuildGeneric;
}

}  // namespace JSONTreeBuild
