# kivo_library(NAME DIR...): a static library of every .cpp below the DIRs.
# Sources are globbed so that adding an operation is adding its file.
function(kivo_library name)
  set(srcs)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(FILTER found EXCLUDE REGEX "/include/")
    list(APPEND srcs ${found})
  endforeach()
  if(name STREQUAL "kivo_updater_lib")
    list(FILTER srcs EXCLUDE REGEX "/updater/main\\.cpp$")
  endif()
  if(NOT srcs)
    # An empty subsystem still has to be a library the group can name.
    set(stub ${CMAKE_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// no operations in this subsystem yet\n")
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${KIVO_INCLUDE_DIRS})
  target_compile_definitions(${name} PRIVATE KIVO_PLATFORM_${KIVO_PLATFORM})
  target_link_libraries(${name} PRIVATE PkgConfig::ICU PkgConfig::XML2 PkgConfig::NETTLE)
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
    target_include_directories(test_${tname} PRIVATE ${KIVO_INCLUDE_DIRS} ${CMAKE_SOURCE_DIR}
      ${CMAKE_SOURCE_DIR}/updater/lib)
    # libstdc++ before our archives, so that its template instances are never
    # taken from an archive member that would drag in unrelated operations.
    target_link_libraries(test_${tname} PRIVATE kivo_test_support GTest::gtest GTest::gmock stdc++ kivo_all pthread)
    add_test(NAME ${tname} COMMAND test_${tname})
    set_tests_properties(${tname} PROPERTIES TIMEOUT 600
      ENVIRONMENT "KIVO_BUILD_DIR=${CMAKE_BINARY_DIR};KIVO_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  endforeach()
endfunction()
