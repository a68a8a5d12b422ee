# cmake --install BUILD --prefix PREFIX: the program, the files it reads at run time, its desktop
# entry, its icon in the hicolor theme and its AppStream metadata, so desktops list it and file
# managers offer it for its types.
include(GNUInstallDirs)

# The MIME types of the document types the program declares (CoreFileTypes): each declared type,
# its shared-mime-info name where the declared one is an alias, and for plain text the type
# shared-mime-info gives each of its extensions (.ascii, .bas, .cp, .i3, .m2, .m3 and .text have none).
set(NORVALK_MIME_TYPES
  application/json
  text/xml application/xml
  application/x-sqlite3 application/vnd.sqlite3
  text/plain text/x-csrc text/x-c++src text/x-chdr text/x-c++hdr text/x-java application/x-java
  text/x-makefile application/sql
  application/octet-stream
  application/x-plist)

list(JOIN NORVALK_MIME_TYPES ";" NORVALK_DESKTOP_MIME_TYPES)
string(APPEND NORVALK_DESKTOP_MIME_TYPES ";")
set(NORVALK_METAINFO_MEDIATYPES "")
foreach(type IN LISTS NORVALK_MIME_TYPES)
  string(APPEND NORVALK_METAINFO_MEDIATYPES "    <mediatype>${type}</mediatype>\n")
endforeach()
string(REGEX REPLACE "\n$" "" NORVALK_METAINFO_MEDIATYPES "${NORVALK_METAINFO_MEDIATYPES}")

set(NORVALK_DESKTOP_FILE ${CMAKE_BINARY_DIR}/desktop/${NORVALK_BUNDLE_IDENTIFIER}.desktop)
set(NORVALK_METAINFO_FILE ${CMAKE_BINARY_DIR}/desktop/${NORVALK_BUNDLE_IDENTIFIER}.metainfo.xml)
configure_file(${CMAKE_SOURCE_DIR}/resources/linux/desktop.in ${NORVALK_DESKTOP_FILE} @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/resources/linux/metainfo.xml.in ${NORVALK_METAINFO_FILE} @ONLY)

# The theme's PNG sizes are drawn by the same code that draws the windows' icon.
add_executable(norvalk_export_icons src/graphics/tools/ExportIcons.cpp)
target_link_libraries(norvalk_export_icons PRIVATE norvalk_graphics)
set(NORVALK_ICON_FOLDER ${CMAKE_BINARY_DIR}/desktop/hicolor)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/desktop/icons.stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${NORVALK_ICON_FOLDER}
  COMMAND norvalk_export_icons ${NORVALK_ICON_FOLDER} ${NORVALK_BUNDLE_IDENTIFIER}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${NORVALK_ICON_FOLDER}/scalable/apps
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/resources/graphics/app/picAppIcon.svg
          ${NORVALK_ICON_FOLDER}/scalable/apps/${NORVALK_BUNDLE_IDENTIFIER}.svg
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/desktop/icons.stamp
  DEPENDS norvalk_export_icons ${CMAKE_SOURCE_DIR}/resources/graphics/app/picAppIcon.svg
  COMMENT "Drawing the application icon for the icon theme"
  VERBATIM)
add_custom_target(norvalk_icons ALL DEPENDS ${CMAKE_BINARY_DIR}/desktop/icons.stamp)
# Built with the program, so an install after the run command's build finds the icons.
add_dependencies(norvalk norvalk_icons)

install(TARGETS norvalk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${NORVALK_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${NORVALK_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${NORVALK_ICON_FOLDER} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# What the program reads from disk as it runs (Help > Release Notes): in the build beside the
# program in resources/, installed in the data folder, which the program finds from its own
# folder by the same relative path whatever the prefix.
set(NORVALK_INSTALL_RESOURCEDIR ${CMAKE_INSTALL_DATADIR}/norvalk)
install(FILES ${CMAKE_SOURCE_DIR}/resources/support/versionhistory.html DESTINATION ${NORVALK_INSTALL_RESOURCEDIR})
file(RELATIVE_PATH NORVALK_RESOURCES_FROM_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${NORVALK_INSTALL_RESOURCEDIR})
target_compile_definitions(norvalk_files PRIVATE NORVALK_INSTALLED_RESOURCES="${NORVALK_RESOURCES_FROM_PROGRAM}")
