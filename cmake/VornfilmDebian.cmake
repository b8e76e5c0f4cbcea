# Debian packages from `cpack -G DEB`, one per component group, named and
# split as Debian does:
#   libvornfilm0          the shared libraries
#   libvornfilm-dev       headers, the CMake package, the pkg-config file
#   vornfilm              the program, with the MIME type, thumbnailer and application entry
#   python3-vornfilm      the Python module (configure with VORNFILM_PYTHON=ON)
#   gstreamer1.0-vornfilm the GStreamer plugin (VORNFILM_GSTREAMER=ON)
# Configure with -DCMAKE_INSTALL_PREFIX=/usr (and, for the Python module,
# -DVORNFILM_PYTHON_INSTALL_DIR=lib/python3/dist-packages). dpkg-shlibdeps
# works out what each package needs of the system's libraries; the packages'
# needs of each other are stated below.
set(CPACK_PACKAGE_NAME vornfilm)
set(CPACK_PACKAGE_VENDOR "the vornfilm developers")
set(CPACK_PACKAGE_CONTACT "vornfilm developers <vornfilm@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Playback of chunked LZW animation films")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
# Our own libraries, which dpkg-shlibdeps finds in no installed package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR} ${PROJECT_BINARY_DIR}/platform)

set(vornfilm_exact "(= ${PROJECT_VERSION}-1)")
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_COMPONENT_LIBS_GROUP libs)
set(CPACK_COMPONENT_DEV_GROUP dev)
set(CPACK_COMPONENT_PROGRAM_GROUP program)
set(CPACK_COMPONENT_DESKTOP_GROUP program)
set(CPACK_COMPONENT_PYTHON_GROUP python)
set(CPACK_COMPONENT_GSTREAMER_GROUP gstreamer)

set(CPACK_DEBIAN_LIBS_PACKAGE_NAME libvornfilm${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_LIBS_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBS_DESCRIPTION "vornfilm: animation film playback library
 Plays back animation films of a chunked, LZW-compressed format: decodes
 frames into device-independent bitmaps, draws them and plays the films'
 sounds as frames are shown.")
set(CPACK_DEBIAN_LIBS_PACKAGE_GENERATE_SHLIBS ON)

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libvornfilm-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libvornfilm${PROJECT_VERSION_MAJOR} ${vornfilm_exact}")
set(CPACK_DEBIAN_DEV_DESCRIPTION "vornfilm: development files
 The C interface, the C++ companions' headers, a CMake package
 (find_package(vornfilm)) and a pkg-config file.")

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME vornfilm)
# SDL (play) and MagickCore (make) are opened at run time, where
# dpkg-shlibdeps does not see them.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS
    "libvornfilm${PROJECT_VERSION_MAJOR} ${vornfilm_exact}, libsdl2-2.0-0, libmagickcore-6.q16-6")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS "shared-mime-info, ffmpeg")
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "vornfilm: look inside, export, play and make animation films
 The vornfilm program: info, export to PNG, GIF, WAV and video, a player
 window with sound, a film maker and thumbnails; with the films' MIME type,
 a thumbnailer for file managers and a desktop entry.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-vornfilm)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
# The module is built for one Python version.
set(vornfilm_python_depends python3)
if(VORNFILM_PYTHON AND Python_EXECUTABLE)
  execute_process(COMMAND ${Python_EXECUTABLE} -c "import sys; print('%d.%d' % sys.version_info[:2], end='')"
    OUTPUT_VARIABLE vornfilm_python_version)
  string(REGEX REPLACE "^([0-9]+)\\.([0-9]+)$" "\\2" vornfilm_python_minor "${vornfilm_python_version}")
  math(EXPR vornfilm_python_next "${vornfilm_python_minor} + 1")
  set(vornfilm_python_depends "python3 (>= ${vornfilm_python_version}~), python3 (<< 3.${vornfilm_python_next})")
endif()
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
  "libvornfilm${PROJECT_VERSION_MAJOR} ${vornfilm_exact}, ${vornfilm_python_depends}, python3-numpy")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-pil")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "vornfilm: Python module
 Open, decode, draw, hear and write vornfilm films from Python, with a
 Pillow plugin.")

set(CPACK_DEBIAN_GSTREAMER_PACKAGE_NAME gstreamer1.0-vornfilm)
set(CPACK_DEBIAN_GSTREAMER_PACKAGE_DEPENDS "libvornfilm${PROJECT_VERSION_MAJOR} ${vornfilm_exact}")
set(CPACK_DEBIAN_GSTREAMER_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-base")
set(CPACK_DEBIAN_GSTREAMER_DESCRIPTION "vornfilm: GStreamer plugin
 Plays vornfilm films with their sound in GStreamer applications: a type
 finder and a demuxer that gives raw video and raw audio.")

include(VornfilmDebianPlugins)

# Only the groups this build makes.
get_cmake_property(vornfilm_components COMPONENTS)
set(CPACK_COMPONENTS_ALL ${vornfilm_components})
list(REMOVE_ITEM CPACK_COMPONENTS_ALL Unspecified)
include(CPack)
