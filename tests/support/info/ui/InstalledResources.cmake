# Installs the build into a new prefix outside the build folder and looks for the files the
# program reads from the installed program's folder, as the installed program does.
# -DBUILD=<build folder> -DSOURCE=<source folder> -DPROBE=<lookup program>
set(base "$ENV{TMPDIR}")
if(NOT base)
  set(base "/tmp")
endif()
string(RANDOM LENGTH 12 token)
set(work "${base}/norvalk-install-${token}")
set(prefix "${work}/prefix")
file(REMOVE_RECURSE "${work}")

execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${prefix}"
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(result)
  message(FATAL_ERROR "The install failed: ${errors}")
endif()
if(NOT EXISTS "${prefix}/bin/norvalk")
  message(FATAL_ERROR "The program was not installed into ${prefix}/bin")
endif()

# The lookup runs beside the installed program, from a folder that is neither the build's nor the
# source's.
get_filename_component(probe "${PROBE}" NAME)
file(COPY "${PROBE}" DESTINATION "${prefix}/bin")
execute_process(COMMAND "${prefix}/bin/${probe}" WORKING_DIRECTORY "${work}"
                RESULT_VARIABLE result OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
if(result OR NOT found MATCHES "^${prefix}/")
  file(REMOVE_RECURSE "${work}")
  message(FATAL_ERROR "The installed program did not find its release notes (found: \"${found}\")")
endif()
file(READ "${found}" installed HEX)
file(READ "${SOURCE}/resources/support/versionhistory.html" shipped HEX)
file(REMOVE_RECURSE "${work}")
if(NOT installed STREQUAL shipped)
  message(FATAL_ERROR "The installed release notes differ from the shipped ones")
endif()
message(STATUS "Found ${found}")
