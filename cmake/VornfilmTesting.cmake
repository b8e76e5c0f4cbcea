# vornfilm_add_test(NAME SOURCES... [LIBS ...]): one GoogleTest program,
# registered with CTest as one test. Cross builds run it through
# CMAKE_CROSSCOMPILING_EMULATOR (wine).
# A cross build never uses the host's GoogleTest: it builds one from the
# sources in /usr/src/googletest, statically, with the cross compiler.
if(NOT TARGET GTest::gtest_main)
  if(NOT CMAKE_CROSSCOMPILING)
    find_package(GTest QUIET)
  endif()
  if(NOT GTest_FOUND AND EXISTS /usr/src/googletest/CMakeLists.txt)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    set(vornfilm_shared_libs ${BUILD_SHARED_LIBS})
    set(BUILD_SHARED_LIBS OFF)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    set(BUILD_SHARED_LIBS ${vornfilm_shared_libs})
    if(NOT TARGET GTest::gtest_main) # newer GoogleTest makes these itself
      add_library(GTest::gtest_main ALIAS gtest_main)
      add_library(GTest::gtest ALIAS gtest)
    endif()
  endif()
endif()

function(vornfilm_add_test name)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${arg_SOURCES} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE vornfilm::vornfilm GTest::gtest_main ${arg_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  vornfilm_warnings(${name})
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES TIMEOUT 600 ENVIRONMENT "VORNFILM_AUDIO=null")
endfunction()
