# Debian packages from `cpack -G DEB`, one per component group, named and
# split as Debian does, each with its copyright file and changelog:
#   libvornfilm0          the shared libraries
#   libvornfilm-dev       headers, the CMake package, the pkg-config file
#   vornfilm              the program, with the MIME type, thumbnailer, application entry and bash completion
#   python3-vornfilm      the Python module (configure with VORNFILM_PYTHON=ON)
#   gstreamer1.0-vornfilm the GStreamer plugin (VORNFILM_GSTREAMER=ON)
# Configure with -DCMAKE_INSTALL_PREFIX=/usr (and, for the Python module,
# -DVORNFILM_PYTHON_INSTALL_DIR=lib/python3/dist-packages). dpkg-shlibdeps
# works out what each package needs of the system's libraries; the packages'
# needs of each other are stated below. A plugin of its own is one more
# vornfilm_debian_package() call.
set(CPACK_PACKAGE_NAME vornfilm)
set(CPACK_PACKAGE_VENDOR "the vornfilm developers")
set(CPACK_PACKAGE_CONTACT "vornfilm developers <vornfilm@users.noreply.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/debian/cpack_project_config.cmake)
# Our own libraries, which dpkg-shlibdeps finds in no installed package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR} ${PROJECT_BINARY_DIR}/platform)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)

set(vornfilm_lib_package libvornfilm${PROJECT_VERSION_MAJOR})
set(vornfilm_exact "${vornfilm_lib_package} (= ${PROJECT_VERSION}-1)")
set(vornfilm_debian_dir ${CMAKE_CURRENT_LIST_DIR}/debian)
set(vornfilm_debian_out ${PROJECT_BINARY_DIR}/debian)

# Debian's copyright file, in its machine-readable form, from LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE vornfilm_license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" vornfilm_copyright_line "${vornfilm_license}")
set(vornfilm_copyright_holder "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" vornfilm_license_text "${vornfilm_license}")
string(STRIP "${vornfilm_license_text}" vornfilm_license_text)
string(REGEX REPLACE "\n\n" "\n.\n" vornfilm_license_text "${vornfilm_license_text}")
string(REGEX REPLACE "\n" "\n " vornfilm_license_text "${vornfilm_license_text}")
file(WRITE ${vornfilm_debian_out}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: vornfilm\n"
  "Upstream-Contact: ${CPACK_PACKAGE_CONTACT}\n\n"
  "Files: *\n"
  "Copyright: ${vornfilm_copyright_holder}\n"
  "License: Expat\n ${vornfilm_license_text}\n")
# The changelog, compressed as Debian requires: gzip -9 without a name or
# time in its header, so that the same build gives the same bytes.
configure_file(${vornfilm_debian_dir}/changelog.in ${vornfilm_debian_out}/changelog @ONLY)
find_program(VORNFILM_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${vornfilm_debian_out}/changelog.Debian.gz
  COMMAND ${VORNFILM_GZIP} -9nc ${vornfilm_debian_out}/changelog > ${vornfilm_debian_out}/changelog.Debian.gz
  DEPENDS ${vornfilm_debian_out}/changelog VERBATIM)
add_custom_target(vornfilm_debian_changelog ALL DEPENDS ${vornfilm_debian_out}/changelog.Debian.gz)

get_cmake_property(vornfilm_built_components COMPONENTS)
set(vornfilm_debian_groups)

# vornfilm_debian_package(GROUP group NAME package COMPONENTS component...
#   SECTION section SUMMARY "one line" DESCRIPTION "text, wrapped here"
#   [DEPENDS ...] [RECOMMENDS ...] [SUGGESTS ...] [CONTROL file...] [STANDALONE])
# makes one package of the components that this build installs (none: no
# package). It depends on the library package of the same version unless
# STANDALONE; dpkg-shlibdeps adds the system's libraries. CONTROL files
# (postinst, prerm, triggers...) go into its control archive.
function(vornfilm_debian_package)
  cmake_parse_arguments(PARSE_ARGV 0 arg "STANDALONE" "GROUP;NAME;SECTION;SUMMARY;DESCRIPTION"
    "COMPONENTS;DEPENDS;RECOMMENDS;SUGGESTS;CONTROL")
  set(built)
  foreach(component IN LISTS arg_COMPONENTS)
    if(component IN_LIST vornfilm_built_components)
      list(APPEND built ${component})
    endif()
  endforeach()
  if(NOT built)
    return()
  endif()
  string(TOUPPER ${arg_GROUP} group)
  foreach(component IN LISTS built)
    string(TOUPPER ${component} upper)
    set(CPACK_COMPONENT_${upper}_GROUP ${arg_GROUP} PARENT_SCOPE)
  endforeach()
  list(GET built 0 first)
  install(FILES ${vornfilm_debian_out}/copyright ${vornfilm_debian_out}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${arg_NAME} COMPONENT ${first})
  if(NOT arg_STANDALONE)
    list(PREPEND arg_DEPENDS "${vornfilm_exact}")
  endif()
  list(JOIN arg_DEPENDS ", " depends)
  list(JOIN arg_RECOMMENDS ", " recommends)
  list(JOIN arg_SUGGESTS ", " suggests)
  # The summary, then the text in lines of under 80 columns that begin with
  # one space, which apt joins and wraps to the screen.
  string(STRIP "${arg_DESCRIPTION}" text)
  string(REGEX REPLACE "[ \n]+" ";" words "${text}")
  set(text)
  set(line)
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(line AND length GREATER 78)
      string(APPEND text "\n${line}")
      set(line "${word}")
    elseif(line)
      string(APPEND line " ${word}")
    else()
      set(line "${word}")
    endif()
  endforeach()
  string(APPEND text "\n${line}")
  set(CPACK_DEBIAN_${group}_PACKAGE_NAME ${arg_NAME} PARENT_SCOPE)
  set(CPACK_DEBIAN_${group}_PACKAGE_SECTION ${arg_SECTION} PARENT_SCOPE)
  set(CPACK_DEBIAN_${group}_DESCRIPTION "${arg_SUMMARY}${text}" PARENT_SCOPE)
  set(CPACK_DEBIAN_${group}_PACKAGE_DEPENDS "${depends}" PARENT_SCOPE)
  set(CPACK_DEBIAN_${group}_PACKAGE_RECOMMENDS "${recommends}" PARENT_SCOPE)
  set(CPACK_DEBIAN_${group}_PACKAGE_SUGGESTS "${suggests}" PARENT_SCOPE)
  set(CPACK_DEBIAN_${group}_PACKAGE_CONTROL_EXTRA "${arg_CONTROL}" PARENT_SCOPE)
  set(vornfilm_debian_groups ${vornfilm_debian_groups} ${arg_GROUP} PARENT_SCOPE)
endfunction()

# The library's package has no maintainer scripts: Debian's ldconfig trigger
# runs ldconfig once for all packages installed together. Naming a postinst
# and a postrm that do not exist keeps CPack from writing ldconfig calls.
vornfilm_debian_package(GROUP libs NAME ${vornfilm_lib_package} COMPONENTS libs SECTION libs STANDALONE
  SUMMARY "animation film playback library"
  DESCRIPTION "Plays back animation films of a chunked, LZW-compressed format: decodes
    frames into device-independent bitmaps, draws them, scaled or with one colour
    left out, and plays the films' sounds as frames are shown."
  CONTROL ${vornfilm_debian_dir}/libvornfilm/triggers ${vornfilm_debian_out}/none/postinst
    ${vornfilm_debian_out}/none/postrm)

vornfilm_debian_package(GROUP dev NAME libvornfilm-dev COMPONENTS dev SECTION libdevel
  SUMMARY "animation film playback library - development files"
  DESCRIPTION "The C interface of the vornfilm library, the headers of its C++ companions
    (the film writer and checker), a CMake package for find_package(vornfilm) and a
    pkg-config file.")

# SDL (play) and MagickCore (make) are opened at run time, where
# dpkg-shlibdeps does not see them.
vornfilm_debian_package(GROUP program NAME vornfilm COMPONENTS program desktop SECTION video
  DEPENDS libsdl2-2.0-0 libmagickcore-6.q16-6 RECOMMENDS shared-mime-info ffmpeg
  SUMMARY "look inside, export, play and make animation films"
  DESCRIPTION "The vornfilm program shows what a film holds, exports its frames to PNG
    pictures or a GIF, its soundtrack to WAV and both to video, plays it in a window
    with its sound, makes films from pictures and sounds and draws thumbnails. With
    the films' MIME type, a thumbnailer for file managers, a desktop entry and a bash
    completion.")

# The module is built for one Python version.
set(vornfilm_python_depends python3)
if(VORNFILM_PYTHON AND Python_EXECUTABLE)
  execute_process(COMMAND ${Python_EXECUTABLE} -c "import sys; print('%d.%d' % sys.version_info[:2], end='')"
    OUTPUT_VARIABLE vornfilm_python_version)
  string(REGEX REPLACE "^([0-9]+)\\.([0-9]+)$" "\\2" vornfilm_python_minor "${vornfilm_python_version}")
  math(EXPR vornfilm_python_next "${vornfilm_python_minor} + 1")
  set(vornfilm_python_depends "python3 (>= ${vornfilm_python_version}~)" "python3 (<< 3.${vornfilm_python_next})")
  cmake_path(ABSOLUTE_PATH VORNFILM_PYTHON_INSTALL_DIR BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX}
    OUTPUT_VARIABLE VORNFILM_PYTHON_PACKAGE_DIR)
  set(VORNFILM_PYTHON_PACKAGE_DIR ${VORNFILM_PYTHON_PACKAGE_DIR}/vornfilm)
  configure_file(${vornfilm_debian_dir}/python3-vornfilm/prerm.in ${vornfilm_debian_out}/python3-vornfilm/prerm @ONLY)
endif()
vornfilm_debian_package(GROUP python NAME python3-vornfilm COMPONENTS python SECTION python
  DEPENDS ${vornfilm_python_depends} python3-numpy SUGGESTS python3-pil
  SUMMARY "animation film playback library - Python module"
  DESCRIPTION "Open, decode, draw, hear and write vornfilm films from Python, as NumPy
    arrays, with a Pillow plugin that opens and saves films as images."
  CONTROL ${vornfilm_debian_dir}/python3-vornfilm/postinst ${vornfilm_debian_out}/python3-vornfilm/prerm)

vornfilm_debian_package(GROUP gstreamer NAME gstreamer1.0-vornfilm COMPONENTS gstreamer SECTION video
  RECOMMENDS gstreamer1.0-plugins-base
  SUMMARY "animation film playback library - GStreamer plugin"
  DESCRIPTION "Plays vornfilm films with their sound in GStreamer applications: a type
    finder and a demuxer that gives raw video and raw audio.")

include(VornfilmDebianPlugins)

# Only the groups this build makes.
set(CPACK_COMPONENTS_ALL)
foreach(component IN LISTS vornfilm_built_components)
  string(TOUPPER ${component} upper)
  if(DEFINED CPACK_COMPONENT_${upper}_GROUP)
    list(APPEND CPACK_COMPONENTS_ALL ${component})
  endif()
endforeach()
include(CPack)
