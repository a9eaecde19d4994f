# The date of this release, read once from the newest entry of packaging/changelog:
#   RELEASE_DATE   YYYY-MM-DD, the day as written there, for the manual pages;
#   RELEASE_EPOCH  the same moment in seconds since 1970, which dates every file of the package.
# GNU date reads the RFC 2822 date of the entry's trailer; a date it cannot read stops configure.
#
# The same reading of any changelog, for its test:
#   cmake -DCHANGELOG=<changelog> -P cmake/ReleaseDate.cmake     prints "<date> <epoch>"
if(CMAKE_SCRIPT_MODE_FILE)
  if(NOT DEFINED CHANGELOG OR CHANGELOG STREQUAL "")
    message(FATAL_ERROR "no changelog to read: name one with -DCHANGELOG=<changelog>, before -P "
                        "(usage: cmake -DCHANGELOG=<changelog> -P cmake/ReleaseDate.cmake)")
  endif()
  set(changelog "${CHANGELOG}")
else()
  set(changelog "${PROJECT_SOURCE_DIR}/packaging/changelog")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${changelog}")
endif()
file(STRINGS "${changelog}" newest_trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT newest_trailer MATCHES ">  (.*, ([^:]*) [0-9:]+ [+-][0-9]+)$")
  message(FATAL_ERROR "${changelog}: the newest entry's trailer has no date: '${newest_trailer}'")
endif()
set(release_moment "${CMAKE_MATCH_1}")
set(release_day "${CMAKE_MATCH_2}")

# read_date(<variable> <format> <text>): <text> read by GNU date, written in <format>.
function(read_date variable format text)
  execute_process(
    COMMAND date -u -d "${text}" "+${format}"
    OUTPUT_VARIABLE read
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status
    ERROR_VARIABLE problem)
  if(NOT status EQUAL 0)
    string(STRIP "${problem}" problem)
    message(FATAL_ERROR "${changelog}: the newest entry's date cannot be read "
                        "(${problem}): '${newest_trailer}'")
  endif()
  set(${variable} "${read}" PARENT_SCOPE)
endfunction()

read_date(RELEASE_EPOCH "%s" "${release_moment}")
# The day alone, without the time and zone, is the day the entry names.
read_date(RELEASE_DATE "%F" "${release_day}")

if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${RELEASE_DATE} ${RELEASE_EPOCH}")
endif()
