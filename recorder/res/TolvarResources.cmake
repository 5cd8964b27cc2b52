# The recorder's resources for every target that shows its windows (the program Tolvar and
# its tests): tolvar_add_resources(<program or shared library>).
include_guard(GLOBAL)

set(TOLVAR_RES_DIR ${CMAKE_CURRENT_LIST_DIR})

function(tolvar_add_resources target)
  set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  qz_add_resources(${target} NAME Tolvar ${dir}/Tolvar.qzr ${dir}/TolvarStrings.qzr
                   ${dir}/TolvarForm.qzr
                   INCLUDE_DIRS ${dir} ${CMAKE_SOURCE_DIR}/platform/ui)
endfunction()

# The release notes (the custom resources "vertxt" 104 German and 105 English) as C
# strings, since the resource format holds no text blobs: UTF-8 as they are kept, the
# lines ending in CR LF as the version-tracking command splits them.
function(tolvar_release_notes out)
  set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  set(body "// Generated from recorder/res/ReleaseNotes.*.txt; do not edit.\n")
  foreach(lang De En)
    string(TOLOWER ${lang} l)
    set(src ${dir}/ReleaseNotes.${l}.txt)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src})
    file(READ ${src} hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REPLACE "0x0d," "" bytes "${bytes}")
    string(REPLACE "0x0a," "0x0d,0x0a," bytes "${bytes}")
    string(APPEND body "extern const unsigned char kTolvarReleaseNotes${lang}[];\n"
                       "const unsigned char kTolvarReleaseNotes${lang}[] = {${bytes}0x00};\n")
  endforeach()
  file(CONFIGURE OUTPUT ${out} CONTENT "${body}" @ONLY)
endfunction()
