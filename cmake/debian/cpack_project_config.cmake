# Read by cpack for each package it makes. A Debian package's summary is the
# first line of its own description; CPack would put the project's summary
# before it when one is set.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
endif()
