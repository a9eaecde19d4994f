# cmake -DVERSION=<project version> -DCHANGELOG=<debian changelog> -P changelog_version.cmake
# Fails unless the newest changelog entry, its first line, names VERSION.
file(STRINGS "${CHANGELOG}" newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^[^ ]+ \\(([^)]+)\\)")
  message(FATAL_ERROR "${CHANGELOG}: the first line names no version: ${newest}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "the newest entry of ${CHANGELOG} is for ${CMAKE_MATCH_1}, but the "
                      "project is version ${VERSION}: add an entry for ${VERSION}")
endif()
