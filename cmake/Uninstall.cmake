# cmake -DMANIFEST=<install_manifest.txt> -DRECORD=<install_record.txt>
#       -DINSTALLED=<installed_files.txt> -DOWN_FOLDER=<folder> [-DREFUSE=<why>] -P Uninstall.cmake
#
# Removes the files that the last `cmake --install` of this build folder wrote, as its record
# (InstallRecord.cmake) lists them: under its DESTDIR, never in the live prefix of a staged
# install, and only while each holds the bytes installed; then the project's own folder, if that
# is left empty. The record is checked whole first: each of its files must be one that INSTALLED
# lists, in the record's prefix or in its absolute folder, or nothing is removed. Every other
# file is kept and named, and the uninstall then fails. No other folder is touched, even when it
# is left empty: a prefix such as ~/.local is shared with other programs.
# The policies of the CMake this project needs: an empty line of a list is an item, not dropped.
cmake_minimum_required(VERSION 3.25)
if(DEFINED REFUSE)
  message(FATAL_ERROR "nothing was removed: ${REFUSE}")
endif()
# Every install writes the manifest; this project's last install rule writes the record.
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "nothing to uninstall: ${MANIFEST} does not exist; "
                      "`cmake --install` writes it when it installs from this build folder")
endif()
set(install_again "install again from this build folder, then uninstall")
if(NOT EXISTS "${RECORD}")
  message(FATAL_ERROR "nothing was removed: ${RECORD} does not exist, so nothing says what the "
                      "install wrote; ${install_again}")
endif()

# One path per line, blanks and all; a ';' must not split a line into two list items.
function(read_lines file result)
  file(READ "${file}" text)
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${result} "${lines}" PARENT_SCOPE)
endfunction()

# The record: "DESTDIR=<folder>", "PREFIX=<folder>", then "<SHA-256> <path>" for each file.
read_lines("${RECORD}" record)
list(POP_FRONT record destdir_line prefix_line)
if(NOT "${destdir_line}\n${prefix_line}" MATCHES "^DESTDIR=([^\n]*)\nPREFIX=(/[^\n]*)$")
  message(FATAL_ERROR "nothing was removed: ${RECORD} does not begin with the install's "
                      "DESTDIR and prefix; ${install_again}")
endif()
set(destdir "${CMAKE_MATCH_1}")
set(prefix "${CMAKE_MATCH_2}")

# Where one of the project's files goes: in the prefix, or in its absolute folder; in its normal
# form (no "//", "." or ".."), whatever the install's spelling.
function(ours_at file result)
  if(NOT IS_ABSOLUTE "${file}")
    set(file "${prefix}/${file}")
  endif()
  cmake_path(SET file NORMALIZE "${file}")
  set(${result} "${file}" PARENT_SCOPE)
endfunction()
read_lines("${INSTALLED}" installed)
set(ours "")
foreach(file IN LISTS installed)
  if(NOT file STREQUAL "")
    ours_at("${file}" path)
    list(APPEND ours "${path}")
  endif()
endforeach()

set(paths "")
set(hashes "")
set(number 2)
foreach(entry IN LISTS record)
  math(EXPR number "${number} + 1")
  if(entry STREQUAL "")
    continue()
  endif()
  set(path "${entry}")
  if(NOT entry MATCHES "^([0-9a-f]+) (.*)$")
    set(why "not a file's SHA-256 and path")
  else()
    set(path "${CMAKE_MATCH_2}")
    list(APPEND paths "${path}")
    list(APPEND hashes "${CMAKE_MATCH_1}")
    cmake_path(SET normal NORMALIZE "${path}")
    if(NOT IS_ABSOLUTE "${path}")
      set(why "not an absolute path")
    elseif(NOT normal IN_LIST ours)
      set(why "not a file that this project installs into '${prefix}'")
    else()
      continue()
    endif()
  endif()
  message(FATAL_ERROR "nothing was removed: line ${number} of ${RECORD}, '${path}', is ${why}")
endforeach()

set(removed 0)
set(kept 0)
set(folders "")
foreach(path hash IN ZIP_LISTS paths hashes)
  set(where "${destdir}${path}")
  if(NOT EXISTS "${where}" AND NOT IS_SYMLINK "${where}")
    message(STATUS "Already gone: ${where}")
  elseif(IS_SYMLINK "${where}" OR IS_DIRECTORY "${where}")
    message(STATUS "Kept: ${where}: not the file that was installed there")
    math(EXPR kept "${kept} + 1")
  else()
    file(SHA256 "${where}" found)
    if(NOT found STREQUAL hash)
      message(STATUS "Kept: ${where}: changed since it was installed")
      math(EXPR kept "${kept} + 1")
    else()
      file(REMOVE "${where}")
      if(EXISTS "${where}")
        message(FATAL_ERROR "could not remove ${where}")
      endif()
      message(STATUS "Removed: ${where}")
      math(EXPR removed "${removed} + 1")
    endif()
  endif()
  get_filename_component(folder "${where}" DIRECTORY)
  cmake_path(SET folder NORMALIZE "${folder}")
  list(APPEND folders "${folder}")
endforeach()

list(LENGTH paths listed)
if(removed EQUAL 0 AND kept EQUAL 0)
  if(destdir STREQUAL "")
    set(looked "the prefix '${prefix}'")
  else()
    set(looked "the DESTDIR '${destdir}'")
  endif()
  message(FATAL_ERROR "nothing was removed: none of the ${listed} files in ${RECORD} exists "
                      "under ${looked} any more")
endif()

# The project's own folder of documents, if it held a file of the record and is left empty:
# rmdir removes a folder only when it is empty.
ours_at("${OWN_FOLDER}" own)
cmake_path(SET own NORMALIZE "${destdir}${own}")
if(own IN_LIST folders)
  execute_process(COMMAND rmdir "${own}" RESULT_VARIABLE not_removed ERROR_QUIET)
  if(NOT not_removed)
    message(STATUS "Removed: ${own}/")
  endif()
endif()

if(kept GREATER 0)
  message(FATAL_ERROR "kept ${kept} of the ${listed} files, as said above: the uninstall removes "
                      "only the files that the install wrote, as it wrote them")
endif()
