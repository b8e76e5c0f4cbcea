# Wave output for systems without Windows: the winmm front end over three
# backends (the machine's audio device through ALSA where it is found, the
# clock, and the capture extension of <vornfilm/wave_capture.h>).
target_sources(vornfilm_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/waveout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/waveout_queue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/waveout_alsa.cpp
  ${CMAKE_CURRENT_LIST_DIR}/waveout_alsa_backend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/waveout_clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/waveout_capture.cpp)
if(NOT EMSCRIPTEN)
  find_package(ALSA QUIET)
  if(ALSA_FOUND)
    # The plain library path, not the imported target, so that the installed
    # package needs no find_package(ALSA) of its own.
    target_include_directories(vornfilm_platform PRIVATE ${ALSA_INCLUDE_DIRS})
    target_link_libraries(vornfilm_platform PRIVATE ${ALSA_LIBRARIES})
    target_compile_definitions(vornfilm_platform PRIVATE VORNFILM_HAVE_ALSA)
  else()
    message(STATUS "vornfilm: ALSA not found; wave output keeps time against the clock only")
  endif()
endif()
