# gzip_file(<output name> <source>): a build-time gzip -9n of <source> into the current binary
# folder, built by default, for files that Debian packaging keeps compressed.
function(gzip_file output source)
  set(target "${CMAKE_CURRENT_BINARY_DIR}/${output}")
  add_custom_command(
    OUTPUT "${target}"
    COMMAND gzip -9 -n -c "${source}" > "${target}"
    DEPENDS "${source}"
    VERBATIM)
  # Output names are unique across the project, so they name the targets too.
  string(MAKE_C_IDENTIFIER "gzip_${output}" target_name)
  add_custom_target(${target_name} ALL DEPENDS "${target}")
endfunction()

# install_man_page(<page>): fills the project version and the release date (RELEASE_DATE, from
# ReleaseDate.cmake) into <page>.in from the current source folder, leaves the page in
# <build>/man/ (read it with `man -l`), and installs it compressed under share/man/man1.
function(install_man_page page)
  set(configured "${PROJECT_BINARY_DIR}/man/${page}")
  configure_file("${CMAKE_CURRENT_SOURCE_DIR}/${page}.in" "${configured}" @ONLY)
  gzip_file("${page}.gz" "${configured}")
  install(FILES "${CMAKE_CURRENT_BINARY_DIR}/${page}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endfunction()
