include(GoogleTest)

# The tests' own fonts (tests/fonts/): a test sees the same fonts on every machine, whatever the
# machine has. DejaVu Sans Mono is the monospace font of every test; a window test whose result
# hangs on text metrics runs a second time with Noto Sans Mono, whose lines are taller and whose
# line heights round differently. Both are Debian packages that scripts/install-deps.sh installs.
set(NORVALK_TEST_FONTS_DIR "${CMAKE_BINARY_DIR}/test-fonts")
set(NORVALK_FONT_CACHE "${NORVALK_TEST_FONTS_DIR}/cache")
set(NORVALK_FONT_DIRS "")
set(NORVALK_MONOSPACE "DejaVu Sans Mono")
configure_file(${CMAKE_SOURCE_DIR}/tests/fonts/fonts.conf.in ${NORVALK_TEST_FONTS_DIR}/dejavu.conf @ONLY)
set(NORVALK_FONT_DIRS "  <dir>/usr/share/fonts/truetype/noto</dir>")
set(NORVALK_MONOSPACE "Noto Sans Mono")
configure_file(${CMAKE_SOURCE_DIR}/tests/fonts/fonts.conf.in ${NORVALK_TEST_FONTS_DIR}/noto.conf @ONLY)
if(NOT EXISTS /usr/share/fonts/truetype/noto/NotoSansMono-Regular.ttf)
  message(WARNING "fonts-noto-mono is not installed (scripts/install-deps.sh installs it): "
                  "the tests' second font runs (@noto) fall back to DejaVu Sans Mono")
endif()
unset(NORVALK_FONT_DIRS)
unset(NORVALK_MONOSPACE)

# norvalk_add_test(<name> [GUI] SOURCES <files...> LIBS <targets...> [METRICS <gtest patterns...>])
# GUI tests run with a QApplication on the offscreen platform; others with a QCoreApplication.
# Every test process gets its own temporary HOME and XDG folders from the shared test main.
# Each test is labelled with its program's name, so a run can pick programs (scripts/sanitize.sh).
# The tests METRICS names (gtest filter patterns) run once more with the second monospace font,
# as "<test>@noto" (ctest -R @noto picks them).
function(norvalk_add_test name)
  cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS;METRICS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_GUI)
    target_link_libraries(${name} PRIVATE norvalk_test_main_gui ${T_LIBS})
  else()
    target_link_libraries(${name} PRIVATE norvalk_test_main_core ${T_LIBS})
  endif()
  target_compile_definitions(${name} PRIVATE NORVALK_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
  # Every parameterised suite names its cases; the printed parameter would only lengthen the
  # test names ("GetParam() = 96-byte object <…>").
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               ENVIRONMENT_MODIFICATION "FONTCONFIG_FILE=set:${NORVALK_TEST_FONTS_DIR}/dejavu.conf"
               LABELS ${name})
  if(T_METRICS)
    list(JOIN T_METRICS ":" filter)
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      NO_PRETTY_VALUES
      TEST_FILTER "${filter}"
      TEST_SUFFIX "@noto"
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                 ENVIRONMENT_MODIFICATION "FONTCONFIG_FILE=set:${NORVALK_TEST_FONTS_DIR}/noto.conf"
                 LABELS ${name})
  endif()
endfunction()
