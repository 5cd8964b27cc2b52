# The recorder's resources for every target that shows its windows (the program Tolvar and
# its tests): tolvar_add_resources(<program or shared library>).
include_guard(GLOBAL)

set(TOLVAR_RES_DIR ${CMAKE_CURRENT_LIST_DIR})

function(tolvar_add_resources target)
  set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  qz_add_resources(${target} NAME Tolvar ${dir}/Tolvar.qzr ${dir}/TolvarStrings.qzr
                   ${dir}/TolvarForm.qzr ${dir}/TolvarCan.qzr ${dir}/TolvarDialogs.qzr
                   ${dir}/TolvarSetup.qzr ${dir}/TolvarZavaVoz4.qzr ${dir}/TolvarCanView.qzr
                   ${CMAKE_SOURCE_DIR}/common/ui/VersionTracking.qzr
                   INCLUDE_DIRS ${dir} ${CMAKE_SOURCE_DIR}/platform/ui ${CMAKE_SOURCE_DIR}/common/ui
                   ${CMAKE_SOURCE_DIR}/recorder/ui/grid
                   ${CMAKE_SOURCE_DIR}/recorder/zavavoz4)
endfunction()

# The program's release notes as C strings (qz_release_notes).
function(tolvar_release_notes out)
  qz_release_notes(${out} Tolvar ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
endfunction()
