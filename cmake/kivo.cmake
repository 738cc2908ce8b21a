# kivo_layer(NAME [INCLUDE folder...] SOURCES folder... [LIBS library...]
#            [DEVICE_SOURCES folder...]):
# records one layer of the library; cmake/layers.cmake lists them, lowest
# first, and kivo_build_layers() makes them static libraries. A layer with
# DEVICE_SOURCES is built a second time from them as NAME_device when
# KIVO_DEVICE_UPDATER is on, for the programs marked KIVO_DEVICE_PROGRAM.
function(kivo_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 L "" "" "INCLUDE;SOURCES;LIBS;DEVICE_SOURCES")
  set_property(GLOBAL APPEND PROPERTY KIVO_LAYERS ${name})
  set_property(GLOBAL PROPERTY KIVO_LAYER_${name}_INCLUDE ${L_INCLUDE})
  set_property(GLOBAL PROPERTY KIVO_LAYER_${name}_SOURCES ${L_SOURCES})
  set_property(GLOBAL PROPERTY KIVO_LAYER_${name}_LIBS ${L_LIBS})
  set_property(GLOBAL PROPERTY KIVO_LAYER_${name}_DEVICE_SOURCES ${L_DEVICE_SOURCES})
endfunction()

# The .cpp files below the folders of a layer. Globbed, so that adding an
# operation is adding its file.
function(kivo_layer_sources out dirs)
  set(srcs)
  foreach(dir IN LISTS dirs)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    foreach(f IN LISTS found)
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${f})
      if(NOT rel MATCHES "/include/")
        list(APPEND srcs ${f})
      endif()
    endforeach()
  endforeach()
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# Each layer links the one beneath it, so a program linking a layer gets the
# archives in layer order, highest first, each once: no rescanned group. Where
# a layer has a device build, the layer above links the one its program asks
# for, so that a device program shares every other layer's archive.
function(kivo_build_layers)
  get_property(layers GLOBAL PROPERTY KIVO_LAYERS)
  set(below)
  set(manifest)
  foreach(l IN LISTS layers)
    get_property(dirs GLOBAL PROPERTY KIVO_LAYER_${l}_SOURCES)
    get_property(incs GLOBAL PROPERTY KIVO_LAYER_${l}_INCLUDE)
    get_property(libs GLOBAL PROPERTY KIVO_LAYER_${l}_LIBS)
    kivo_layer_sources(srcs "${dirs}")
    if(NOT srcs)
      # A layer with no operations yet is still a library the next one links.
      set(stub ${CMAKE_BINARY_DIR}/${l}_empty.cpp)
      file(WRITE ${stub} "// no operations in this layer yet\n")
      set(srcs ${stub})
    endif()
    set(beneath ${below})
    add_library(${l} STATIC ${srcs})
    list(TRANSFORM incs PREPEND ${CMAKE_SOURCE_DIR}/ OUTPUT_VARIABLE abs_incs)
    target_include_directories(${l} PUBLIC ${abs_incs})
    target_compile_definitions(${l} PRIVATE KIVO_PLATFORM_${KIVO_PLATFORM})
    target_link_libraries(${l} PUBLIC ${below} ${libs})
    if(KIVO_TESTS)
      kivo_layer_checks(${l} "${incs}")
    endif()
    string(JOIN "," dirs_csv ${dirs})
    string(JOIN "," incs_csv ${incs})
    string(APPEND manifest "${l} $<TARGET_FILE:${l}> $<TARGET_FILE:${l}_probe> ${dirs_csv} ${incs_csv}\n")
    set(below ${l})
    get_property(device_dirs GLOBAL PROPERTY KIVO_LAYER_${l}_DEVICE_SOURCES)
    if(KIVO_DEVICE_UPDATER AND device_dirs)
      kivo_layer_sources(device_srcs "${device_dirs}")
      add_library(${l}_device STATIC ${device_srcs})
      target_include_directories(${l}_device PUBLIC ${abs_incs})
      target_compile_definitions(${l}_device PRIVATE KIVO_PLATFORM_device)
      target_link_libraries(${l}_device PUBLIC ${beneath} ${libs})
      set(below "$<IF:$<BOOL:$<TARGET_PROPERTY:KIVO_DEVICE_PROGRAM>>,${l}_device,${l}>")
    endif()
  endforeach()
  if(KIVO_TESTS)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/layers.txt CONTENT "${manifest}")
    add_test(NAME layers COMMAND ${CMAKE_SOURCE_DIR}/tools/layer_check.sh ${CMAKE_BINARY_DIR}/layers.txt
      ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
    # About 85 s on an idle machine: eight times that (tests/CMakeLists.txt).
    set_tests_properties(layers PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 680 COST 85)
    add_test(NAME layers_planted COMMAND ${CMAKE_SOURCE_DIR}/tools/layer_check_test.sh
      ${CMAKE_SOURCE_DIR}/tools/layer_check.sh)
  endif()
endfunction()

# The calls the crash points count and keep their ledger of, and sleep, which
# a test may make instant (tests/support/crash_points.h): each link of the
# library's code into a program or shared object passes them through the
# linker's --wrap.
set(KIVO_WRAPPED_CALLS rename renameat renameat2 unlink unlinkat rmdir remove mkdir mkdirat write pwrite pwrite64
  writev copy_file_range sendfile sendfile64 ftruncate ftruncate64 fsync fdatasync syncfs sync execv execve
  execvpe posix_spawn sleep)

# kivo_shared_library(NAME): every layer whole in one shared object, its calls
# wrapped; the wrappers themselves are left to the program that loads it, so
# that it and the object share one set of counters.
function(kivo_shared_library name)
  get_property(layers GLOBAL PROPERTY KIVO_LAYERS)
  set(stub ${CMAKE_BINARY_DIR}/${name}_stub.cpp)
  file(WRITE ${stub} "// the layers' archives are linked in whole\n")
  add_library(${name} SHARED ${stub})
  set_target_properties(${name} PROPERTIES OUTPUT_NAME kivo UNITY_BUILD OFF)
  set(whole)
  set(libs)
  foreach(l IN LISTS layers)
    list(APPEND whole $<TARGET_FILE:${l}>)
    add_dependencies(${name} ${l})
    get_property(l_libs GLOBAL PROPERTY KIVO_LAYER_${l}_LIBS)
    list(APPEND libs ${l_libs})
    get_target_property(l_incs ${l} INTERFACE_INCLUDE_DIRECTORIES)
    target_include_directories(${name} PUBLIC ${l_incs})
  endforeach()
  target_link_options(${name} PRIVATE LINKER:--whole-archive ${whole} LINKER:--no-whole-archive)
  # Named as options, the archives are no inputs of the link to the build:
  # it relinks when one of them changes only when told so.
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${whole})
  foreach(call IN LISTS KIVO_WRAPPED_CALLS)
    target_link_options(${name} PRIVATE "LINKER:--wrap=${call}")
  endforeach()
  target_link_libraries(${name} PUBLIC ${libs})
endfunction()

# What the layer check needs of one layer: every public header compiled alone
# with the layer's include folders (C++, and C for the C interface), and a
# probe program linked against the system libraries the layer may use.
function(kivo_layer_checks name incs)
  set(tus)
  foreach(inc IN LISTS incs)
    file(GLOB_RECURSE hdrs CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/${inc} ${CMAKE_SOURCE_DIR}/${inc}/*.h)
    foreach(h IN LISTS hdrs)
      string(MAKE_C_IDENTIFIER "${h}" id)
      set(tu ${CMAKE_BINARY_DIR}/header_check/${name}/${id}.cpp)
      file(CONFIGURE OUTPUT ${tu} CONTENT "#include \"${h}\"\n")
      list(APPEND tus ${tu})
      # The C interface: the subsystems' include folders, less the C++ helpers.
      if(inc MATCHES "/include$" AND NOT h MATCHES "^kivo_cxx/")
        set(tu ${CMAKE_BINARY_DIR}/header_check/${name}/${id}.c)
        file(CONFIGURE OUTPUT ${tu} CONTENT "#include \"${h}\"\n")
        list(APPEND tus ${tu})
      endif()
    endforeach()
  endforeach()
  set(probe ${CMAKE_BINARY_DIR}/header_check/${name}/probe.c)
  file(CONFIGURE OUTPUT ${probe} CONTENT "int main(void) { return 0; }\n")
  if(tus)
    add_library(${name}_headers OBJECT ${tus})
    # Each header must compile alone: never in a batch with the others.
    set_target_properties(${name}_headers PROPERTIES UNITY_BUILD OFF)
    target_link_libraries(${name}_headers PRIVATE ${name})
  endif()
  add_executable(${name}_probe ${probe})
  target_link_libraries(${name}_probe PRIVATE ${name})
  # Every system library the layer names, loaded or not.
  target_link_options(${name}_probe PRIVATE -Wl,--no-as-needed)
endfunction()

# kivo_test_pch(target): the test programs' common headers, parsed once for
# all of them: gtest and the standard headers took most of a small test's
# compile. A precompiled header is used only when it is the first thing a file
# reads, so the header every file reads first moves into it.
function(kivo_test_pch target)
  if(NOT TARGET kivo_test_pch)
    set(src ${CMAKE_BINARY_DIR}/kivo_test_pch.cpp)
    file(CONFIGURE OUTPUT ${src} CONTENT "// Compiles the test programs' precompiled header.\n")
    add_library(kivo_test_pch STATIC ${src})
    # Compiled as the programs are: a header made for a shared object's code
    # is refused by a program's.
    set_target_properties(kivo_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_link_libraries(kivo_test_pch PRIVATE GTest::gtest)
    target_precompile_headers(kivo_test_pch PRIVATE ${KIVO_FIRST_HEADER} <gtest/gtest.h> <algorithm> <chrono>
      <filesystem> <fstream> <functional> <map> <memory> <set> <sstream> <string> <thread> <vector>)
    kivo_drop_first_header(kivo_test_pch)
    kivo_test_code_options(kivo_test_pch)
  endif()
  target_precompile_headers(${target} REUSE_FROM kivo_test_pch)
  kivo_drop_first_header(${target})
  kivo_test_code_options(${target})
endfunction()

# The tests' own code does not ship: in an optimized build (the board's) it is
# compiled at -O1, which takes a third less time than -O3, while the library it
# drives keeps the build's level.
function(kivo_test_code_options target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-O1>)
endfunction()

function(kivo_drop_first_header target)
  if(KIVO_FIRST_HEADER_OPTION)
    get_target_property(opts ${target} COMPILE_OPTIONS)
    list(REMOVE_ITEM opts "${KIVO_FIRST_HEADER_OPTION}")
    set_target_properties(${target} PROPERTIES COMPILE_OPTIONS "${opts}")
  endif()
endfunction()

# kivo_test_dirs(): one test program per folder under tests/ that holds
# *_test.cpp files, run by CTest inside a fresh device root.
function(kivo_test_dirs)
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*_test.cpp)
  set(dirs)
  foreach(t IN LISTS tests)
    get_filename_component(d ${t} DIRECTORY)
    list(APPEND dirs ${d})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  foreach(d IN LISTS dirs)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${d})
    string(REPLACE "/" "_" tname "${rel}")
    file(GLOB srcs CONFIGURE_DEPENDS ${d}/*.cpp)
    add_executable(test_${tname} ${srcs})
    kivo_test_pch(test_${tname})
    target_include_directories(test_${tname} PRIVATE ${CMAKE_SOURCE_DIR})
    # libstdc++ before our archives, so that its template instances are never
    # taken from an archive member that would drag in unrelated operations.
    target_link_libraries(test_${tname} PRIVATE kivo_test_support GTest::gtest GTest::gmock stdc++ kivo_all pthread)
    if(TARGET fake_libraries)
      add_dependencies(test_${tname} fake_libraries)
    endif()
    add_test(NAME ${tname} COMMAND test_${tname})
    set_tests_properties(${tname} PROPERTIES TIMEOUT 600
      ENVIRONMENT "KIVO_BUILD_DIR=${CMAKE_BINARY_DIR};KIVO_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  endforeach()
endfunction()
