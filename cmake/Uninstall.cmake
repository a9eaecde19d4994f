# cmake -DMANIFEST=<install_manifest.txt> -DRECORD=<install_record.txt>
#       -DINSTALLED=<installed_files.txt> -DOWN_FOLDER=<folder> [-DREFUSE=<why>] -P Uninstall.cmake
#
# Removes the files that the last `cmake --install` of this build folder wrote, where it wrote
# them and as it wrote them, and then the project's own folder wherever that is left empty.
#
# The manifest lists the files one to a line. It is checked whole first: each line must be one of
# the files that INSTALLED lists (relative to the prefix, or absolute), those relative to the
# prefix all under one prefix; one line that is not, and nothing is removed. The record, written
# by the same install (InstallRecord.cmake), gives its DESTDIR and each file's SHA-256: a file is
# removed only under that DESTDIR, never from the live prefix of a staged install, and only while
# it holds the bytes installed. Every other file is kept and named with the reason, and the
# uninstall then fails. No other folder is touched, even when it is left empty: a prefix such as
# ~/.local is shared with other programs.
# The policies of the CMake this project needs: an empty line of a list is an item, not dropped.
cmake_minimum_required(VERSION 3.25)
if(DEFINED REFUSE)
  message(FATAL_ERROR "nothing was removed: ${REFUSE}")
endif()
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "nothing to uninstall: ${MANIFEST} does not exist; "
                      "`cmake --install` writes it when it installs from this build folder")
endif()
if(NOT EXISTS "${RECORD}")
  message(FATAL_ERROR "nothing was removed: ${RECORD} does not exist, so nothing says what the "
                      "install wrote; install again from this build folder, then uninstall")
endif()

# One path per line, blanks and all; a ';' must not split a line into two list items.
function(read_lines file result)
  file(READ "${file}" text)
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${result} "${lines}" PARENT_SCOPE)
endfunction()

# Whether `text` ends with `tail`; if so, what stands before it in `head`.
function(ends_with text tail result head)
  string(LENGTH "${text}" text_length)
  string(LENGTH "${tail}" tail_length)
  set(${result} FALSE PARENT_SCOPE)
  if(text_length GREATER_EQUAL tail_length)
    math(EXPR start "${text_length} - ${tail_length}")
    string(SUBSTRING "${text}" ${start} -1 end)
    if(end STREQUAL tail)
      string(SUBSTRING "${text}" 0 ${start} before)
      set(${result} TRUE PARENT_SCOPE)
      set(${head} "${before}" PARENT_SCOPE)
    endif()
  endif()
endfunction()

read_lines("${INSTALLED}" installed)
read_lines("${MANIFEST}" lines)

set(paths "")
unset(prefix)
set(number 0)
foreach(path IN LISTS lines)
  math(EXPR number "${number} + 1")
  if(path STREQUAL "")
    continue()
  endif()
  set(why "")
  set(matched FALSE)
  set(own_prefix "")
  if(NOT IS_ABSOLUTE "${path}")
    set(why "not an absolute path")
  else()
    foreach(file IN LISTS installed)
      if(file STREQUAL "")
        continue()
      elseif(IS_ABSOLUTE "${file}")
        if(path STREQUAL file)
          set(matched TRUE)
        endif()
      else()
        # The prefix is what stands before one of the project's files.
        ends_with("${path}" "/${file}" under_prefix before)
        if(under_prefix)
          set(matched TRUE)
          set(own_prefix "${before}")
        endif()
      endif()
    endforeach()
    if(NOT matched)
      set(why "not a file that this project installs")
    elseif(NOT own_prefix STREQUAL "" AND DEFINED prefix AND NOT own_prefix STREQUAL prefix)
      set(why "not under '${prefix}', where the manifest's first file is")
    endif()
  endif()
  if(NOT why STREQUAL "")
    message(FATAL_ERROR "nothing was removed: line ${number} of ${MANIFEST}, '${path}', is ${why}")
  endif()
  if(NOT own_prefix STREQUAL "" AND NOT DEFINED prefix)
    set(prefix "${own_prefix}")
  endif()
  list(APPEND paths "${path}")
endforeach()

# The record: "DESTDIR=<folder>", then "<SHA-256> <path>" for each file installed.
read_lines("${RECORD}" record)
list(POP_FRONT record destdir_line)
if(NOT destdir_line MATCHES "^DESTDIR=(.*)$")
  message(FATAL_ERROR "nothing was removed: ${RECORD} does not begin with the install's DESTDIR")
endif()
set(destdir "${CMAKE_MATCH_1}")
foreach(entry IN LISTS record)
  if(entry MATCHES "^([0-9a-f]+) (.+)$")
    string(SHA256 key "${CMAKE_MATCH_2}")
    set("installed_${key}" "${CMAKE_MATCH_1}")
  endif()
endforeach()
foreach(path IN LISTS paths)
  string(SHA256 key "${path}")
  if(NOT DEFINED "installed_${key}")
    message(FATAL_ERROR "nothing was removed: ${RECORD} has no record of '${path}'; install "
                        "again from this build folder, then uninstall")
  endif()
endforeach()

set(removed 0)
set(kept 0)
set(own_folders "")
foreach(path IN LISTS paths)
  set(where "${destdir}${path}")
  string(SHA256 key "${path}")
  if(NOT EXISTS "${where}" AND NOT IS_SYMLINK "${where}")
    message(STATUS "Already gone: ${where}")
  elseif(IS_SYMLINK "${where}" OR IS_DIRECTORY "${where}")
    message(STATUS "Kept: ${where}: not the file that was installed there")
    math(EXPR kept "${kept} + 1")
  else()
    file(SHA256 "${where}" hash)
    if(NOT hash STREQUAL "${installed_${key}}")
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
  list(APPEND own_folders "${folder}")
endforeach()

list(LENGTH paths listed)
if(removed EQUAL 0 AND kept EQUAL 0)
  # Where the files were looked for, as the install was given it: its DESTDIR, its prefix, or,
  # for files all in absolute install folders, nothing more than the manifest says.
  if(NOT destdir STREQUAL "")
    set(looked " under the DESTDIR '${destdir}'")
  elseif(DEFINED prefix)
    set(looked " under the prefix '${prefix}'")
  else()
    set(looked "")
  endif()
  message(FATAL_ERROR "nothing was removed: none of the ${listed} files in ${MANIFEST} exists"
                      "${looked} any more")
endif()

# The project's own folder of documents, wherever the uninstall left it empty: rmdir removes a
# folder only when it is empty.
list(REMOVE_DUPLICATES own_folders)
foreach(folder IN LISTS own_folders)
  if(IS_ABSOLUTE "${OWN_FOLDER}")
    string(COMPARE EQUAL "${folder}" "${destdir}${OWN_FOLDER}" own)
  else()
    ends_with("${folder}" "/${OWN_FOLDER}" own unused)
  endif()
  if(own)
    execute_process(COMMAND rmdir "${folder}" RESULT_VARIABLE not_removed ERROR_QUIET)
    if(NOT not_removed)
      message(STATUS "Removed: ${folder}/")
    endif()
  endif()
endforeach()

if(kept GREATER 0)
  message(FATAL_ERROR "kept ${kept} of the ${listed} files, as said above: the uninstall removes "
                      "only the files that the install wrote, as it wrote them")
endif()
