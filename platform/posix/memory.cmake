target_sources(vornfilm_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/memory.cpp)
find_package(Threads REQUIRED)
target_link_libraries(vornfilm_platform PUBLIC Threads::Threads)
# Test builds abort on freeing a handle the platform did not give out, so a
# double free fails the test that makes it.
option(VORNFILM_STRICT_HANDLES "Abort on GlobalFree or LocalFree of a handle not given out (for test builds)"
  ${VORNFILM_TESTS})
if(VORNFILM_STRICT_HANDLES)
  target_compile_definitions(vornfilm_platform PRIVATE VORNFILM_STRICT_HANDLES)
endif()
