include(GoogleTest)

# norvalk_add_test(<name> [GUI] SOURCES <files...> LIBS <targets...>)
# GUI tests run with a QApplication on the offscreen platform; others with a QCoreApplication.
# Every test process gets its own temporary HOME and XDG folders from the shared test main.
# Each test is labelled with its program's name, so a run can pick programs (scripts/sanitize.sh).
function(norvalk_add_test name)
  cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS" ${ARGN})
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
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${name})
endfunction()
