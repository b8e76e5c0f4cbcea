target_sources(vornfilm_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/memory.cpp)
find_package(Threads REQUIRED)
target_link_libraries(vornfilm_platform PUBLIC Threads::Threads)
