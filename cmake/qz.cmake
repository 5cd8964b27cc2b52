# Helpers shared by every folder of the tree.

# qz_warnings(target): our own code builds warning-free.
function(qz_warnings target)
  target_compile_options(${target} PRIVATE ${QZ_WARNINGS})
endfunction()

# qz_add_test(name SOURCES a.cpp ... [LIBS x y] [QT] [TIMEOUT s] [SERIAL])
# One GoogleTest executable is one CTest entry. Each entry runs in its own world:
# its own QZ_INSTANCE (mapping and message-bus names), its own runtime, config and
# temporary folders, so that `ctest -j` never lets two tests meet.
function(qz_add_test name)
  cmake_parse_arguments(T "QT;SERIAL;NOMAIN" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  qz_warnings(${name})
  if(T_NOMAIN)
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest qz_testsupport)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} qz_testmain)
  endif()
  set(world ${CMAKE_BINARY_DIR}/testworld/${name})
  # Shared-memory names are machine-wide: the build folder is part of the instance, so
  # the same test run from two build folders at once never meets itself.
  string(MD5 buildHash "${CMAKE_BINARY_DIR}")
  string(SUBSTRING "${buildHash}" 0 6 buildHash)
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E env
      QZ_INSTANCE=t${buildHash}_${name}
      XDG_RUNTIME_DIR=${world}/run
      XDG_CONFIG_HOME=${world}/config
      TMPDIR=${world}/tmp
      HOME=${world}/home
      QZ_TEST_WORLD=${world}
      QT_QPA_PLATFORM=offscreen
      $<TARGET_FILE:${name}>)
  # The folders must exist before the test starts.
  file(MAKE_DIRECTORY ${world}/run ${world}/config ${world}/tmp ${world}/home)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(T_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

# qz_add_fuzzer(name SOURCES a.cpp ... [LIBS x y])
# A libFuzzer target (LLVMFuzzerTestOneInput), built only with -DQZ_FUZZ=ON and clang.
# All of them hang under the target `fuzzers`; CI runs each one for a bounded time.
if(QZ_FUZZ AND NOT TARGET fuzzers)
  add_custom_target(fuzzers)
endif()
function(qz_add_fuzzer name)
  if(NOT QZ_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(fuzzers ${name})
endfunction()

# The release notes of a program as C strings k<name>ReleaseNotesDe and ...En (the
# resource format holds no text blobs), from <dir>/ReleaseNotes.de.txt and .en.txt: UTF-8
# as they are kept, lines ending in CR LF as the version-tracking command splits them.
# Written again only when a notes file changed.
function(qz_release_notes out name dir)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
  set(body "// Generated from ${rel}/ReleaseNotes.*.txt; do not edit.\n")
  foreach(lang De En)
    string(TOLOWER ${lang} l)
    set(src ${dir}/ReleaseNotes.${l}.txt)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src})
    file(READ ${src} hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REPLACE "0x0d," "" bytes "${bytes}")
    string(REPLACE "0x0a," "0x0d,0x0a," bytes "${bytes}")
    string(APPEND body "extern const unsigned char k${name}ReleaseNotes${lang}[];\n"
                       "const unsigned char k${name}ReleaseNotes${lang}[] = {${bytes}0x00};\n")
  endforeach()
  file(CONFIGURE OUTPUT ${out} CONTENT "${body}" @ONLY)
endfunction()
