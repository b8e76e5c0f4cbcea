# On Windows the platform layer is the system itself: kernel32, gdi32, user32
# and winmm (linked in platform/CMakeLists.txt). Code that includes
# <windows.h> through <vornfilm/vornfilm.h> keeps std::min and std::max
# usable under every Windows compiler.
target_compile_definitions(vornfilm_platform INTERFACE NOMINMAX)
