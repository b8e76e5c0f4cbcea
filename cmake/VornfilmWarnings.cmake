# Warnings for the project's own targets; errors too when VORNFILM_WERROR is on (CI).
function(vornfilm_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${VORNFILM_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
      $<$<BOOL:${VORNFILM_WERROR}>:-Werror>)
  endif()
endfunction()
