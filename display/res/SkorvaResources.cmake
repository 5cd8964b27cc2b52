# The display's resources for every target that shows its windows (the program Skorva,
# its tests and benchmarks): skorva_add_resources(<program or shared library>).
include_guard(GLOBAL)

# Functions are global, variables are not: each function finds the folder itself.
set(SKORVA_RES_DIR ${CMAKE_CURRENT_LIST_DIR})

function(skorva_add_resources target)
  set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  qz_add_resources(${target} NAME Skorva ${dir}/Skorva.qzr ${dir}/SkorvaStrings.qzr ${dir}/Diagrams.qzr ${dir}/DataWindows.qzr ${dir}/ScopeFft.qzr ${dir}/Kombi.qzr
                   ${dir}/Spectrum.qzr
                   ${CMAKE_SOURCE_DIR}/common/ui/VersionTracking.qzr
                   INCLUDE_DIRS ${dir} ${CMAKE_SOURCE_DIR}/platform/ui ${CMAKE_SOURCE_DIR}/common/ui)
endfunction()

# The program's release notes as C strings (qz_release_notes).
function(skorva_release_notes out)
  qz_release_notes(${out} Skorva ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
endfunction()
