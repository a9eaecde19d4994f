# cmake -DMANIFEST=<install_manifest.txt> -DOWN_FOLDER=<folder under the prefix> -P Uninstall.cmake
# Removes exactly the files that the last `cmake --install` of this build folder wrote, as its
# manifest lists them one to a line, and then the project's own folder wherever the uninstall
# leaves it empty. No other folder is touched, even when it is left empty: a prefix such as
# ~/.local is shared with other programs.
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "nothing to uninstall: ${MANIFEST} does not exist; "
                      "`cmake --install` writes it when it installs from this build folder")
endif()

# One path per line, blanks and all; a ';' in a path must not split it into two.
file(READ "${MANIFEST}" text)
string(REPLACE ";" "\\;" text "${text}")
string(REPLACE "\n" ";" paths "${text}")

set(own_folders "")
foreach(path IN LISTS paths)
  if(path STREQUAL "")
    continue()
  endif()
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    file(REMOVE "${path}")
    if(EXISTS "${path}" OR IS_SYMLINK "${path}")
      message(FATAL_ERROR "could not remove ${path}")
    endif()
    message(STATUS "Removed: ${path}")
  else()
    message(STATUS "Already gone: ${path}")
  endif()
  get_filename_component(folder "${path}" DIRECTORY)
  if(folder MATCHES "/${OWN_FOLDER}$")
    list(APPEND own_folders "${folder}")
  endif()
endforeach()

# rmdir removes a folder only when it is empty.
list(REMOVE_DUPLICATES own_folders)
foreach(folder IN LISTS own_folders)
  execute_process(COMMAND rmdir "${folder}" RESULT_VARIABLE kept ERROR_QUIET)
  if(NOT kept)
    message(STATUS "Removed: ${folder}/")
  endif()
endforeach()
