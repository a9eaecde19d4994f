# Included before project(): a preset whose tools are not installed stops here, with one line
# that names the Debian package to install, rather than with a compiler check that fails or
# every test failing for a program that is not there.

# How to install a Debian package here: as root, or through sudo where it exists.
execute_process(COMMAND id -u OUTPUT_VARIABLE user_id OUTPUT_STRIP_TRAILING_WHITESPACE)
find_program(sudo_program sudo NO_CACHE)
if(NOT user_id STREQUAL "0" AND sudo_program)
  set(install_command "sudo apt-get install")
else()
  set(install_command "as root: apt-get install")
endif()

function(require_tool found package)
  if(NOT found)
    message(FATAL_ERROR "${package} is not installed: install it with `${install_command} ${package}`")
  endif()
endfunction()

if(CMAKE_CXX_COMPILER AND NOT IS_ABSOLUTE "${CMAKE_CXX_COMPILER}")
  find_program(compiler "${CMAKE_CXX_COMPILER}" NO_CACHE)
  if(CMAKE_CXX_COMPILER MATCHES "^clang")
    require_tool("${compiler}" clang)
  elseif(CMAKE_CXX_COMPILER MATCHES "^(.+-linux-gnu)-g\\+\\+$")
    require_tool("${compiler}" "g++-${CMAKE_MATCH_1}")
  else()
    require_tool("${compiler}" "${CMAKE_CXX_COMPILER}")
  endif()
  # The sanitizer and fuzzer runtimes come apart from clang itself. A compiler that does not
  # know a runtime's file answers with the bare name.
  set(runtimes "")
  if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*address")
    list(APPEND runtimes asan)
  endif()
  if(BUILD_FUZZERS)
    list(APPEND runtimes fuzzer)
  endif()
  cmake_host_system_information(RESULT processor QUERY OS_PLATFORM)
  foreach(runtime IN LISTS runtimes)
    execute_process(COMMAND "${compiler}" "-print-file-name=libclang_rt.${runtime}-${processor}.a"
                    OUTPUT_VARIABLE library OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(found FALSE)
    if(IS_ABSOLUTE "${library}")
      set(found TRUE)
    endif()
    require_tool(${found} libclang-rt-14-dev)
  endforeach()
endif()
