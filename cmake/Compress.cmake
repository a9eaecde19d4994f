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

# The date of this release, as the manual pages give it: the date of the newest entry of the
# changelog, which also dates every file of the package.
set(changelog "${PROJECT_SOURCE_DIR}/packaging/changelog")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${changelog}")
file(STRINGS "${changelog}" newest_trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT newest_trailer MATCHES ", ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "${changelog}: the newest entry has no date: ${newest_trailer}")
endif()
set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND month_names "${CMAKE_MATCH_2}" month)
math(EXPR month "${month} + 1" OUTPUT_FORMAT DECIMAL)
string(LENGTH "${CMAKE_MATCH_1}" day_digits)
set(day "${CMAKE_MATCH_1}")
if(day_digits EQUAL 1)
  set(day "0${day}")
endif()
if(month LESS 10)
  set(month "0${month}")
endif()
set(RELEASE_DATE "${CMAKE_MATCH_3}-${month}-${day}")

# install_man_page(<page>): fills the project version and the release date into <page>.in from
# the current source folder, leaves the page in <build>/man/ (read it with `man -l`), and
# installs it compressed under share/man/man1.
function(install_man_page page)
  set(configured "${PROJECT_BINARY_DIR}/man/${page}")
  configure_file("${CMAKE_CURRENT_SOURCE_DIR}/${page}.in" "${configured}" @ONLY)
  gzip_file("${page}.gz" "${configured}")
  install(FILES "${CMAKE_CURRENT_BINARY_DIR}/${page}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endfunction()
