# Run by `cmake --install` after every file is in place. It writes INSTALL_RECORD, beside the
# manifest: the DESTDIR of this install on its first line, then for every file written
# "<SHA-256> <path>", the path as the manifest has it (without DESTDIR). The uninstall removes
# a file only where this install put it and only while it holds these bytes, as pip's RECORD and
# dpkg's md5sums let them do.
#
# A relative DESTDIR is recorded as the absolute folder it named here, so that the uninstall
# finds the stage wherever it is run from.
set(destdir "$ENV{DESTDIR}")
if(NOT destdir STREQUAL "")
  get_filename_component(destdir "${destdir}" ABSOLUTE)
endif()
set(record_text "DESTDIR=${destdir}\n")
foreach(installed_path IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  file(SHA256 "${destdir}${installed_path}" installed_hash)
  string(APPEND record_text "${installed_hash} ${installed_path}\n")
endforeach()
file(WRITE "${INSTALL_RECORD}" "${record_text}")
