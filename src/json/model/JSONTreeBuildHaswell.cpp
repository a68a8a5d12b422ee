// Built with AVX2 flags (see CMakeLists.txt); reached only when the processor has them.
#define NORVALK_JSON_BUILD_NAME BuildHaswell
#include "json/model/JSONTreeBuild.inc"
