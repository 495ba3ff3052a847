# What `cmake --install` puts under CMAKE_INSTALL_PREFIX (GNUInstallDirs): the four programs, a
# manual page for each (made from its --help by help2man) and plumeo-cli's bash completion. The
# desktop entry, the AppStream data and the icons are installed by resources/CMakeLists.txt. Every
# resource the programs read is embedded in them, and they load no library of their own.

set(PLUMEO_PROGRAMS plumeo plumeo-cli photoshare-devserver plumeo-settings-preview)
install(TARGETS ${PLUMEO_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${PROJECT_SOURCE_DIR}/tools/bash-completion/plumeo-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# Manual pages. The programs have to run on the build machine, so a cross build or a sanitizer build
# (whose programs are not shipped) makes none.
find_program(HELP2MAN help2man)
set(_plumeo_man_default ON)
if(PLUMEO_SANITIZE OR CMAKE_CROSSCOMPILING)
  set(_plumeo_man_default OFF)
endif()
option(PLUMEO_MAN_PAGES "Make and install a manual page for each program (needs help2man)"
       ${_plumeo_man_default})

if(PLUMEO_MAN_PAGES AND NOT HELP2MAN)
  message(WARNING "help2man not found (tools/install-deps.sh build): no manual pages are made")
elseif(PLUMEO_MAN_PAGES)
  set(_plumeo_man_pages)
  string(JOIN "," _plumeo_see_also ${PLUMEO_PROGRAMS})
  # plumeo_man_page(program "NAME line" [COMMANDS command...])
  function(plumeo_man_page program name)
    cmake_parse_arguments(arg "" "" "COMMANDS" ${ARGN})
    string(JOIN "," commands ${arg_COMMANDS})
    set(page ${PROJECT_BINARY_DIR}/man/${program}.1.gz)
    add_custom_command(
      OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${HELP2MAN} -DPROGRAM=$<TARGET_FILE:${program}>
              -DVERSION=${PROJECT_VERSION} -DNAME=${name} -DCOMMANDS=${commands}
              -DSEE_ALSO=${_plumeo_see_also} -DOUTPUT=${page} -DWORK_DIR=${PROJECT_BINARY_DIR}/man/work
              -P ${PROJECT_SOURCE_DIR}/cmake/MakeManPage.cmake
      DEPENDS ${program} ${PROJECT_SOURCE_DIR}/cmake/MakeManPage.cmake
      COMMENT "Manual page for ${program}"
      VERBATIM)
    set(_plumeo_man_pages ${_plumeo_man_pages} ${page} PARENT_SCOPE)
  endfunction()

  plumeo_man_page(plumeo "photo-effect camera")
  plumeo_man_page(plumeo-cli "give pictures the Plumeo look, upload them and change the settings"
                  COMMANDS process upload defaults)
  plumeo_man_page(photoshare-devserver "a small photo-share service on loopback, for tests and demos")
  plumeo_man_page(plumeo-settings-preview "show a settings list as Plumeo's settings screen")

  add_custom_target(man-pages ALL DEPENDS ${_plumeo_man_pages})
  install(FILES ${_plumeo_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
