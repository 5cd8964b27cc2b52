# qz_add_resources(<target> [NAME <name>] [INCLUDE_DIRS <dir>...] <file.qzr>...)
#
# Checks the resource files with qzrc and compiles their tables into <target>: the
# generated <target>_resources.cpp is added to its sources and registers itself when the
# program starts. A malformed file fails the build with file:line and a message. Id
# headers named by "include" lines are looked up beside the resource file, then in
# INCLUDE_DIRS; changes to them, to the resource files and to their pictures rebuild.
function(qz_add_resources target)
  cmake_parse_arguments(R "" "NAME" "INCLUDE_DIRS" ${ARGN})
  if(NOT R_NAME)
    set(R_NAME ${target})
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    # The tables register themselves through a static object, which the linker would
    # leave out of a static library.
    message(FATAL_ERROR "qz_add_resources(${target}): give the resources to the program or a shared library, not to a static library")
  endif()
  set(inputs)
  foreach(f ${R_UNPARSED_ARGUMENTS})
    get_filename_component(abs ${f} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND inputs ${abs})
  endforeach()
  if(NOT inputs)
    message(FATAL_ERROR "qz_add_resources(${target}): no resource files given")
  endif()
  set(includes)
  foreach(d ${R_INCLUDE_DIRS})
    get_filename_component(abs ${d} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND includes -I ${abs})
  endforeach()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
            $<TARGET_FILE:qzrc> -o ${out} -d ${out}.d -n ${R_NAME} ${includes} ${inputs}
    DEPENDS qzrc ${inputs}
    DEPFILE ${out}.d
    COMMENT "Compiling resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  target_link_libraries(${target} PRIVATE qz_ui)
endfunction()
