# The GDI subset: device contexts, DIB sections, palettes, mapping modes and
# StretchDIBits drawing into DIB sections, plus the rectangle helpers.
file(GLOB gdi_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/gdi*.cpp)
target_sources(vornfilm_platform PRIVATE ${gdi_sources})
