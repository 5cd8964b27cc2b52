# qz_add_sim_plugin(<NAME> SOURCES a.cpp ... [LIBS x ...] [WITHOUT <entry point>])
#
# A hardware plug-in stand-in: <NAME>.so in the program folder (where the card's loader
# finds "<NAME>.DLL"), built on qz_simdevice, exporting only its drv_ entry points.
#
# With WITHOUT, the same library is built a second time into the faults folder
# (QZ_SIM_FAULTS_DIR, bin/faults) without that entry point: the missing-entry-point
# variant. The faults folder is a program folder of its own for tests that are built
# into it (qz_sim_fault_test): there every plug-in is the faulty variant, and every
# plug-in that has no variant is missing (the missing-library case).
include_guard(GLOBAL)

set(QZ_SIM_FAULTS_DIR ${QZ_BIN_DIR}/faults CACHE INTERNAL "the faults folder of the plug-in stand-ins")

function(qz_add_sim_plugin name)
  cmake_parse_arguments(P "" "WITHOUT" "SOURCES;LIBS" ${ARGN})
  set(targets ${name})
  add_library(${name} MODULE ${P_SOURCES})
  if(P_WITHOUT)
    add_library(${name}_faults MODULE ${P_SOURCES})
    set(map ${CMAKE_CURRENT_BINARY_DIR}/${name}_faults.map)
    file(WRITE ${map} "{ local: ${P_WITHOUT}; };\n")
    target_link_options(${name}_faults PRIVATE -Wl,--version-script=${map})
    set_target_properties(${name}_faults PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${QZ_SIM_FAULTS_DIR})
    list(APPEND targets ${name}_faults)
  endif()
  foreach(t ${targets})
    set_target_properties(${t} PROPERTIES PREFIX "" OUTPUT_NAME ${name} SUFFIX ".so"
                          CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    target_link_libraries(${t} PRIVATE qz_simdevice ${P_LIBS})
    # Unloaded when the card frees it, as a device's library is (sim/device/CMakeLists.txt).
    target_compile_options(${t} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
    qz_warnings(${t})
  endforeach()
endfunction()

# qz_sim_fault_file(<file>): copies a file the plug-ins need beside them (a program file,
# a replay file) into the faults folder too.
function(qz_sim_fault_file file)
  get_filename_component(base ${file} NAME)
  configure_file(${file} ${QZ_SIM_FAULTS_DIR}/${base} COPYONLY)
endfunction()

# qz_sim_fault_test(<name> ...): qz_add_test, with the test program built into the faults
# folder (its program folder), finding the suite's shared libraries one folder up.
function(qz_sim_fault_test name)
  qz_add_test(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QZ_SIM_FAULTS_DIR})
  set_property(TARGET ${name} PROPERTY BUILD_RPATH "$ORIGIN" "$ORIGIN/..")
endfunction()
