# Writes every target's link relations into the build folder at configure time, and adds the
# test that holds the sources to them: a file includes only headers of targets its own target
# links, an engine target reaches neither Qt Gui nor Qt Widgets, no area links one that
# NORVALK_AREAS lists after it, our libraries' links form no cycle, and what a header declares
# is defined in the header's own library (read from the built objects).
#
# One line per target, fields separated by tabs:
#   name, type, source folder, LINK_LIBRARIES, INTERFACE_LINK_LIBRARIES, SOURCES
# (lists joined by ";", as CMake holds them; generator expressions are left for the test to read).

# Every other library under src/ outside a ui/ folder is an engine target: Qt Core (and Network)
# only, never Gui or Widgets, however reached.
# Targets that may link Qt Gui but not Qt Widgets: icons and pictures drawn off the main thread.
set(NORVALK_GUI_TARGETS norvalk_platform_desktop)
# Targets of the widget side outside a ui/ folder: whole areas of windows and controls.
set(NORVALK_WIDGET_TARGETS norvalk_graphics norvalk_windows norvalk_app norvalk_app_entry norvalk_app_windows
  norvalk_controls norvalk_controls_table norvalk_controls_toolbar norvalk_controls_split
  norvalk_metadata_app
  # No widgets of its own, but its icons are graphics pictures.
  norvalk_metadata)

function(_norvalk_collect_targets dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _norvalk_collect_targets("${sub}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(norvalk_write_link_graph file)
  _norvalk_collect_targets("${CMAKE_SOURCE_DIR}" pending)
  set(seen)
  set(text "")
  while(pending)
    list(POP_FRONT pending target)
    if(target IN_LIST seen OR NOT TARGET "${target}")
      continue()
    endif()
    list(APPEND seen "${target}")
    get_target_property(alias "${target}" ALIASED_TARGET)
    if(alias)
      set(type ALIAS)
      set(links "${alias}")
      set(interface "${alias}")
      list(APPEND pending "${alias}")
    else()
      get_target_property(type "${target}" TYPE)
      set(links "")
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(imported "${target}" IMPORTED)
        if(NOT imported)
          get_target_property(links "${target}" LINK_LIBRARIES)
        endif()
      endif()
      get_target_property(interface "${target}" INTERFACE_LINK_LIBRARIES)
    endif()
    get_target_property(source_dir "${target}" SOURCE_DIR)
    get_target_property(sources "${target}" SOURCES)
    foreach(var links interface source_dir sources)
      if(NOT ${var})
        set(${var} "")
      endif()
    endforeach()
    # Follow what is linked, imported targets (Qt's modules) included, so Gui reached through
    # Svg counts as Gui.
    foreach(item IN LISTS links interface)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      if(item MATCHES "^[A-Za-z0-9_:.+-]+$" AND TARGET "${item}")
        list(APPEND pending "${item}")
      endif()
    endforeach()
    string(APPEND text "${target}\t${type}\t${source_dir}\t${links}\t${interface}\t${sources}\n")
  endwhile()
  file(WRITE "${file}" "${text}")
endfunction()

set(NORVALK_LINK_GRAPH "${CMAKE_BINARY_DIR}/norvalk-link-graph.tsv")
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL norvalk_write_link_graph "${NORVALK_LINK_GRAPH}")

string(JOIN "," _norvalk_gui_targets ${NORVALK_GUI_TARGETS})
string(JOIN "," _norvalk_widget_targets ${NORVALK_WIDGET_TARGETS})
string(JOIN "," _norvalk_areas ${NORVALK_AREAS})
add_test(NAME layers.LinkGraph
  COMMAND python3 "${CMAKE_SOURCE_DIR}/tests/layers/check_layers.py"
    --source "${CMAKE_SOURCE_DIR}" --build "${CMAKE_BINARY_DIR}" --graph "${NORVALK_LINK_GRAPH}"
    --gui-targets "${_norvalk_gui_targets}" --widget-targets "${_norvalk_widget_targets}"
    --areas "${_norvalk_areas}")
