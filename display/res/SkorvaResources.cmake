# The display's resources for every target that shows its windows (the program Skorva,
# its tests and benchmarks): skorva_add_resources(<program or shared library>).
include_guard(GLOBAL)

# Functions are global, variables are not: each function finds the folder itself.
set(SKORVA_RES_DIR ${CMAKE_CURRENT_LIST_DIR})

function(skorva_add_resources target)
  set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  qz_add_resources(${target} NAME Skorva ${dir}/Skorva.qzr ${dir}/SkorvaStrings.qzr ${dir}/Diagrams.qzr
                   INCLUDE_DIRS ${dir} ${CMAKE_SOURCE_DIR}/platform/ui)
endfunction()

# The release notes as C strings (the resource format has no text blobs): UTF-8 as they
# are kept, lines ending in CR LF as the version-tracking command splits them. Written
# again only when a notes file changed.
function(skorva_release_notes out)
  set(SKORVA_RES_DIR ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  set(body "// Generated from display/res/ReleaseNotes.*.txt; do not edit.\n")
  foreach(lang De En)
    string(TOLOWER ${lang} l)
    set(src ${SKORVA_RES_DIR}/ReleaseNotes.${l}.txt)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src})
    file(READ ${src} hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REPLACE "0x0d," "" bytes "${bytes}")
    string(REPLACE "0x0a," "0x0d,0x0a," bytes "${bytes}")
    string(APPEND body "extern const unsigned char kSkorvaReleaseNotes${lang}[];\n"
                       "const unsigned char kSkorvaReleaseNotes${lang}[] = {${bytes}0x00};\n")
  endforeach()
  file(CONFIGURE OUTPUT ${out} CONTENT "${body}" @ONLY)
endfunction()
