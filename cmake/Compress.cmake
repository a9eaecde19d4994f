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

# install_man_page(<page>): installs the section-1 page <page> from the current source
# folder, compressed, under share/man/man1.
function(install_man_page page)
  gzip_file("${page}.gz" "${CMAKE_CURRENT_SOURCE_DIR}/${page}")
  install(FILES "${CMAKE_CURRENT_BINARY_DIR}/${page}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endfunction()
