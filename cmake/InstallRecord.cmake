# Run by `cmake --install` after every file is in place. It writes INSTALL_RECORD, beside the
# manifest: the DESTDIR of this install on its first line, its prefix on the second, then for
# every file written "<SHA-256> <path>", the path as the manifest has it (without DESTDIR). The
# uninstall reads this alone: it removes a file only where this install put it and only while it
# holds these bytes, as pip's RECORD and dpkg's md5sums let them do.
#
# A relative DESTDIR, or prefix, is recorded as the absolute folder it named here, so that the
# uninstall finds the stage wherever it is run from.
set(destdir "$ENV{DESTDIR}")
if(NOT destdir STREQUAL "")
  get_filename_component(destdir "${destdir}" ABSOLUTE)
endif()
# The prefix as the manifest's paths begin, absolute: a relative one names a folder where the
# install ran, and the root ("/") comes as nothing.
set(prefix "${CMAKE_INSTALL_PREFIX}")
if(prefix STREQUAL "")
  set(prefix "/")
endif()
get_filename_component(prefix "${prefix}" ABSOLUTE)
set(record_text "DESTDIR=${destdir}\nPREFIX=${prefix}\n")
foreach(installed_path IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  file(SHA256 "${destdir}${installed_path}" installed_hash)
  string(APPEND record_text "${installed_hash} ${installed_path}\n")
endforeach()
file(WRITE "${INSTALL_RECORD}" "${record_text}")
