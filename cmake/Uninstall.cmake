# cmake -DMANIFEST=<install_manifest.txt> -DINSTALLED=<installed_files.txt> -P Uninstall.cmake
#
# Removes the files that the last `cmake --install` of this build folder wrote, as its manifest
# lists them one to a line, and then the project's own folder wherever that is left empty. It
# removes nothing that this project does not install: INSTALLED lists, relative to the prefix,
# every file that it does. The whole manifest is checked first; one line that is not such a
# file, in one prefix for them all, and nothing is removed. No other folder is touched, even
# when it is left empty: a prefix such as ~/.local is shared with other programs.
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "nothing to uninstall: ${MANIFEST} does not exist; "
                      "`cmake --install` writes it when it installs from this build folder")
endif()

# One path per line, blanks and all; a ';' must not split a line into two list items.
function(read_lines file result)
  file(READ "${file}" text)
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${result} "${lines}" PARENT_SCOPE)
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
  if(NOT IS_ABSOLUTE "${path}")
    set(why "not an absolute path")
  else()
    # The prefix is what stands before one of the project's files.
    string(LENGTH "${path}" path_length)
    foreach(file IN LISTS installed)
      string(LENGTH "/${file}" file_length)
      if(NOT file STREQUAL "" AND path_length GREATER_EQUAL file_length)
        math(EXPR start "${path_length} - ${file_length}")
        string(SUBSTRING "${path}" ${start} -1 tail)
        if(tail STREQUAL "/${file}")
          string(SUBSTRING "${path}" 0 ${start} own_prefix)
          set(matched TRUE)
        endif()
      endif()
    endforeach()
    if(NOT matched)
      set(why "not a file that this project installs")
    elseif(DEFINED prefix AND NOT own_prefix STREQUAL prefix)
      set(why "not under '${prefix}', where the manifest's first file is")
    endif()
  endif()
  if(NOT why STREQUAL "")
    message(FATAL_ERROR "nothing was removed: line ${number} of ${MANIFEST}, '${path}', is ${why}")
  endif()
  set(prefix "${own_prefix}")
  list(APPEND paths "${path}")
endforeach()

set(removed 0)
set(own_folders "")
foreach(path IN LISTS paths)
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    file(REMOVE "${path}")
    if(EXISTS "${path}" OR IS_SYMLINK "${path}")
      message(FATAL_ERROR "could not remove ${path}")
    endif()
    message(STATUS "Removed: ${path}")
    math(EXPR removed "${removed} + 1")
  else()
    message(STATUS "Already gone: ${path}")
  endif()
  get_filename_component(folder "${path}" DIRECTORY)
  list(APPEND own_folders "${folder}")
endforeach()

list(LENGTH paths listed)
if(removed EQUAL 0)
  message(FATAL_ERROR "nothing was removed: none of the ${listed} files in ${MANIFEST} exists")
endif()

# The project's own folder of documents, wherever the uninstall left it empty: rmdir removes a
# folder only when it is empty.
list(REMOVE_DUPLICATES own_folders)
foreach(folder IN LISTS own_folders)
  if(folder MATCHES "/${OWN_FOLDER}$")
    execute_process(COMMAND rmdir "${folder}" RESULT_VARIABLE kept ERROR_QUIET)
    if(NOT kept)
      message(STATUS "Removed: ${folder}/")
    endif()
  endif()
endforeach()
