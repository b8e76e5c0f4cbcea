# The GDI subset: device contexts, DIB sections, palettes, mapping modes and
# StretchDIBits drawing into DIB sections, plus the rectangle helpers.
file(GLOB gdi_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/gdi*.cpp)
if(NOT WIN32)
  target_sources(vornfilm_platform PRIVATE ${gdi_sources})
  return()
endif()
# On Windows the library draws with the system's GDI. The same sources build
# there as a library of their own, declared by <vornfilm/platform.h> in place
# of <windows.h>, for the benchmarks that measure them beside the system's
# GDI under the same conditions; nothing shipped links it.
add_library(vornfilm_own_gdi STATIC ${gdi_sources})
target_include_directories(vornfilm_own_gdi PUBLIC ${PROJECT_SOURCE_DIR}/include)
target_compile_definitions(vornfilm_own_gdi PUBLIC VORNFILM_PLATFORM_STANDALONE PRIVATE VORNFILM_PLATFORM_BUILDING)
vornfilm_warnings(vornfilm_own_gdi)
find_package(Threads REQUIRED)
target_link_libraries(vornfilm_own_gdi PUBLIC Threads::Threads)
