# The parts of the build beside the library. A part's option is ON (asked
# for: what it needs must be there, or the configure fails), OFF, or AUTO
# (built when what it needs is found); the configure ends with one summary
# of what is built and, for each part that is not, why.
#   vornfilm_part(NAME DEFAULT LABEL TARGET DOC)
#       the option NAME, which the folders then read as ON or OFF (AUTO as
#       ON), and the part's line in the summary: LABEL, built when TARGET is
#   vornfilm_part_missing(NAME WHY)
#       NAME cannot be built: fails the configure when it was asked for,
#       else WHY goes into the summary
#   vornfilm_summary_line(LABEL TARGET OPTION)
#       a line for a part with an option of its own (ON or OFF); TARGET "-"
#       for a part that is built whenever its option is on
#   vornfilm_parts_summary()
#       prints the summary
function(vornfilm_part name default label target doc)
  set(${name} ${default} CACHE STRING "${doc}: ON, OFF or AUTO (when what it needs is found)")
  set_property(CACHE ${name} PROPERTY STRINGS AUTO ON OFF)
  string(TOUPPER "${${name}}" value)
  set(required OFF)
  if(value STREQUAL "AUTO")
    set(${name} ON PARENT_SCOPE)
  elseif(${name})
    set(${name} ON PARENT_SCOPE)
    set(required ON)
  else()
    set(${name} OFF PARENT_SCOPE)
  endif()
  set_property(GLOBAL PROPERTY ${name}_REQUIRED ${required})
  vornfilm_summary_line("${label}" ${target} ${name})
endfunction()

function(vornfilm_part_missing name why)
  get_property(required GLOBAL PROPERTY ${name}_REQUIRED)
  if(required)
    message(FATAL_ERROR "-D${name}=ON, but it cannot be built: ${why}")
  endif()
  set_property(GLOBAL PROPERTY ${name}_WHY_NOT "${why}")
endfunction()

function(vornfilm_summary_line label target option)
  set_property(GLOBAL APPEND PROPERTY VORNFILM_SUMMARY_LINES "${label}|${target}|${option}")
endfunction()

function(vornfilm_parts_summary)
  get_property(lines GLOBAL PROPERTY VORNFILM_SUMMARY_LINES)
  set(text "vornfilm ${PROJECT_VERSION}: what this build makes")
  foreach(line IN LISTS lines)
    string(REPLACE "|" ";" fields "${line}")
    list(GET fields 0 label)
    list(GET fields 1 target)
    list(GET fields 2 option)
    get_property(why GLOBAL PROPERTY ${option}_WHY_NOT)
    if(TARGET ${target} OR (target STREQUAL "-" AND ${option}))
      set(status "built")
    elseif(why)
      set(status "not built: ${why}")
    elseif(NOT ${option})
      set(status "not built: off (-D${option}=ON)")
    else()
      set(status "not built")
    endif()
    string(LENGTH "${label}" length)
    math(EXPR pad "24 - ${length}")
    if(pad LESS 1)
      set(pad 1)
    endif()
    string(REPEAT " " ${pad} spaces)
    string(APPEND text "\n     ${label}${spaces}${status}")
  endforeach()
  message(STATUS "${text}")
endfunction()
