# vornfilm.exe: the program's portable verbs, with Windows' own codecs (WIC)
# for PNG and GIF, the RIFF functions of winmm for WAV, and a player window
# of its own, loading vornfilm.dll through its import library like any host.
# CLI11 and nlohmann-json are header-only: the build host's copies serve.
set(win32_dir ${CMAKE_CURRENT_SOURCE_DIR}/vornfilm/win32)
set(vornfilm_dir ${CMAKE_CURRENT_SOURCE_DIR}/vornfilm)
set(host_dir ${CMAKE_CURRENT_SOURCE_DIR}/host)

find_path(VORNFILM_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
find_path(VORNFILM_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(NOT VORNFILM_JSON_INCLUDE OR NOT VORNFILM_CLI11_INCLUDE OR NOT BUILD_SHARED_LIBS)
  vornfilm_part_missing(VORNFILM_TOOLS "vornfilm.exe needs the DLL and the headers of nlohmann-json and CLI11 "
                        "(apt-get install nlohmann-json3-dev libcli11-dev)")
  return()
endif()
# Only these two folders, not the host's whole /usr/include.
set(host_headers ${CMAKE_CURRENT_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${host_headers})
file(CREATE_LINK ${VORNFILM_JSON_INCLUDE}/nlohmann ${host_headers}/nlohmann SYMBOLIC)
file(CREATE_LINK ${VORNFILM_CLI11_INCLUDE}/CLI ${host_headers}/CLI SYMBOLIC)

add_library(vornfilm_film_info STATIC ${host_dir}/film_info.cpp ${host_dir}/film_summary.cpp ${host_dir}/file_kind.cpp)
# "host/...", as on Linux (tools/host/CMakeLists.txt).
target_include_directories(vornfilm_film_info PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_include_directories(vornfilm_film_info SYSTEM PUBLIC ${host_headers})
target_link_libraries(vornfilm_film_info PUBLIC vornfilm::vornfilm vornfilm::check)
vornfilm_warnings(vornfilm_film_info)

configure_file(${win32_dir}/vornfilm_program.rc.in ${CMAKE_CURRENT_BINARY_DIR}/generated/vornfilm_program.rc @ONLY)
add_executable(vornfilm_program ${CMAKE_CURRENT_BINARY_DIR}/generated/vornfilm_program.rc
  ${win32_dir}/main_wide.cpp ${win32_dir}/wic.cpp ${win32_dir}/png_file_wic.cpp ${win32_dir}/gif_file_wic.cpp
  ${win32_dir}/quantise_wic.cpp ${win32_dir}/wav_file_mmio.cpp ${win32_dir}/sound_exports.cpp
  ${win32_dir}/player_win32.cpp ${win32_dir}/output_file_win32.cpp ${win32_dir}/interrupt_win32.cpp
  ${vornfilm_dir}/verbs/verbs.cpp ${vornfilm_dir}/verbs/verb_info.cpp ${vornfilm_dir}/verbs/verb_export.cpp
  ${vornfilm_dir}/verbs/verb_make.cpp ${vornfilm_dir}/verbs/verb_thumbnail.cpp ${vornfilm_dir}/verbs/verb_play.cpp
  ${vornfilm_dir}/play/play_script.cpp ${vornfilm_dir}/play/play_options.cpp
  ${vornfilm_dir}/render/loaded_film.cpp ${vornfilm_dir}/render/frame_renderer.cpp ${vornfilm_dir}/render/image_fit.cpp
  ${vornfilm_dir}/make/make_pictures.cpp ${vornfilm_dir}/make/make_sounds.cpp ${host_dir}/film_timing.cpp
  ${vornfilm_dir}/export/exporters.cpp ${vornfilm_dir}/export/export_pipeline.cpp ${vornfilm_dir}/export/frame_range.cpp
  ${vornfilm_dir}/export/export_png.cpp ${vornfilm_dir}/export/export_gif.cpp
  ${vornfilm_dir}/formats/colour_index.cpp ${vornfilm_dir}/formats/audio_channels.cpp
  ${vornfilm_dir}/formats/json_file.cpp
  ${vornfilm_dir}/system/progress.cpp ${vornfilm_dir}/system/malloc_tuning.cpp ${vornfilm_dir}/system/file_path.cpp
  ${vornfilm_dir}/system/processors.cpp
  ${host_dir}/image.cpp ${host_dir}/quantise.cpp ${host_dir}/limits.cpp)
set_target_properties(vornfilm_program PROPERTIES OUTPUT_NAME vornfilm)
target_include_directories(vornfilm_program PRIVATE ${vornfilm_dir})
target_compile_definitions(vornfilm_program PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
# -municode: the wide entry point; -static: libgcc, libstdc++ and winpthread
# inside, so nothing but Windows' own DLLs beside vornfilm.dll.
target_link_options(vornfilm_program PRIVATE -municode -static)
target_link_libraries(vornfilm_program PRIVATE vornfilm_film_info vornfilm::writer
  windowscodecs ole32 oleaut32 uuid winmm gdi32 user32)
vornfilm_warnings(vornfilm_program)
install(TARGETS vornfilm_program RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(FILES ${win32_dir}/README-windows.txt DESTINATION .)
