# qz_add_address_map(<target>): after every link of an executable or shared library,
# writes its address map "<prefix><base name>.trp" beside it (Tolvar -> Tolvar.trp,
# libqz_ui.so -> libqz_ui.trp), which the crash report reads to name call-stack entries.
#
# Line format (the crash report's reader relies on it): 8 hexadecimal digits (the code
# symbol's address inside the module, as nm shows it), one blank, the demangled name,
# CR LF; ascending by address; at most 255 characters a line. The last line marks the
# end of the code, so that the last function has a line above it.
include_guard(GLOBAL)

set(QZ_ADDRESS_MAP_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/QzAddressMap.sh)

function(qz_add_address_map target)
  if(NOT CMAKE_NM)
    message(WARNING "qz_add_address_map(${target}): no nm found; no address map")
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND sh ${QZ_ADDRESS_MAP_SCRIPT} ${CMAKE_NM} $<TARGET_FILE:${target}>
        $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_PREFIX:${target}>$<TARGET_FILE_BASE_NAME:${target}>.trp
    COMMENT "Address map of ${target}"
    VERBATIM)
endfunction()
