# Checks shared by the scripts that run zorva-player on built data.

# placeholder_colour(<frame> <out>)
# The colour the data tool's placeholder sheets fill frame <frame> with: steps
# of 5-6-5 bits (red 8 + 37k mod 24, green 16 + (71k + 21) mod 48, blue
# 8 + (113k + 10) mod 24), widened to 8 bits as the screen shows them; "r g b".
function(placeholder_colour k out)
  math(EXPR r "8 + (${k} * 37) % 24")
  math(EXPR g "16 + (${k} * 71 + 21) % 48")
  math(EXPR b "8 + (${k} * 113 + 10) % 24")
  math(EXPR r "(${r} << 3) | (${r} >> 2)")
  math(EXPR g "(${g} << 2) | (${g} >> 4)")
  math(EXPR b "(${b} << 3) | (${b} >> 2)")
  set(${out} "${r} ${g} ${b}" PARENT_SCOPE)
endfunction()

# luma(<"r g b"> <out>): 0.299 r + 0.587 g + 0.114 b, in thousandths.
function(luma colour out)
  string(REPLACE " " ";" colour "${colour}")
  list(GET colour 0 r)
  list(GET colour 1 g)
  list(GET colour 2 b)
  math(EXPR value "299 * ${r} + 587 * ${g} + 114 * ${b}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

# contrast_at_least(<"r g b"> <"r g b"> <tenths> <out>): whether the two
# colours' contrast ratio (L1 + 0.05) / (L2 + 0.05) of their relative
# luminances, the channels linearised as (c / 255) squared, is at least
# <tenths> / 10; TRUE or FALSE.
function(contrast_at_least one two tenths out)
  foreach(which one two)
    string(REPLACE " " ";" colour "${${which}}")
    list(GET colour 0 r)
    list(GET colour 1 g)
    list(GET colour 2 b)
    math(EXPR lum_${which} "2126 * ${r} * ${r} + 7152 * ${g} * ${g} + 722 * ${b} * ${b} + 32512500")
  endforeach()
  if(lum_one LESS lum_two)
    set(swap ${lum_one})
    set(lum_one ${lum_two})
    set(lum_two ${swap})
  endif()
  math(EXPR lhs "${lum_one} * 10")
  math(EXPR rhs "${lum_two} * ${tenths}")
  if(lhs LESS rhs)
    set(${out} FALSE PARENT_SCOPE)
  else()
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

# atlas_frame_colour(<atlas table file> <frame> <out>)
# The placeholder sheet's colour of frame <frame> of the table: its "fill"
# (snapped to 5-6-5 steps, as the sheet draws it) where the row has one,
# else placeholder_colour; "r g b".
function(atlas_frame_colour table k out)
  file(READ ${table} rows)
  string(JSON count LENGTH "${rows}" sprite frames)
  math(EXPR last "${count} - 1")
  placeholder_colour(${k} colour)
  foreach(i RANGE ${last})
    string(JSON row_k GET "${rows}" sprite frames ${i} k)
    string(JSON fill ERROR_VARIABLE no_fill GET "${rows}" sprite frames ${i} fill)
    if(row_k EQUAL k AND no_fill STREQUAL "NOTFOUND")
      set(colour "")
      set(channels 0 1 2)
      set(channel_bits 5 6 5)
      foreach(channel bits IN ZIP_LISTS channels channel_bits)
        string(JSON c GET "${fill}" ${channel})
        math(EXPR step "${c} >> (8 - ${bits})")
        math(EXPR widened "(${step} << (8 - ${bits})) | (${step} >> (2 * ${bits} - 8))")
        list(APPEND colour ${widened})
      endforeach()
      string(REPLACE ";" " " colour "${colour}")
    endif()
  endforeach()
  set(${out} "${colour}" PARENT_SCOPE)
endfunction()

# placeholder_label_colour(<frame> <out>)
# The colour of a label's words on frame <frame>: black on a light frame
# (luma 0.299 r + 0.587 g + 0.114 b of at least 128), white on a dark one; "r g b".
function(placeholder_label_colour k out)
  placeholder_colour(${k} fill)
  string(REPLACE " " ";" fill "${fill}")
  list(GET fill 0 r)
  list(GET fill 1 g)
  list(GET fill 2 b)
  math(EXPR luma "299 * ${r} + 587 * ${g} + 114 * ${b}")
  if(luma GREATER_EQUAL 128000)
    set(${out} "0 0 0" PARENT_SCOPE)
  else()
    set(${out} "255 255 255" PARENT_SCOPE)
  endif()
endfunction()

# fail_on_log_text(<what> <log> <text>...)
# Fails the run, quoting the line, when <log> holds any of the texts.
function(fail_on_log_text what log)
  foreach(refused ${ARGN})
    string(FIND "${log}" "${refused}" at)
    if(NOT at EQUAL -1)
      string(SUBSTRING "${log}" ${at} 160 line)
      message(FATAL_ERROR "the ${what} logs \"${line}\"")
    endif()
  endforeach()
endfunction()

# report_library_gaps(<framework>)
# Has the resource library of the player runs that follow report its gaps
# (the game itself logs nothing of them): sets the environment variable that
# FrameworkNames.cs names LibraryGapsVariable to 1. Its lines for a request it
# has no entry for and for one the game does not declare, from the same text,
# become the variables MissingLibraryEntryLogPrefix and
# UndeclaredLibraryRequestLogPrefix.
function(report_library_gaps framework)
  foreach(text LibraryGapsVariable MissingLibraryEntryLogPrefix UndeclaredLibraryRequestLogPrefix)
    if(NOT framework MATCHES "${text} = \"([^\"]+)\"")
      message(FATAL_ERROR "FrameworkNames.cs has no text ${text}")
    endif()
    set(${text} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    set(${text} "${CMAKE_MATCH_1}")
  endforeach()
  set(ENV{${LibraryGapsVariable}} 1)
endfunction()

# check_logged_counts(<what> <log>)
# The player's closing counts (--log-counts) in <log> show no error and no
# exception; the run fails, named <what>, otherwise.
function(check_logged_counts what log)
  if(NOT log MATCHES "\nlogged: ([0-9]+) errors, ([0-9]+) exceptions")
    message(FATAL_ERROR "${what}: the player did not report what it logged (--log-counts):\n${log}")
  endif()
  if(NOT CMAKE_MATCH_1 EQUAL 0 OR NOT CMAKE_MATCH_2 EQUAL 0)
    message(FATAL_ERROR "${what}: ${CMAKE_MATCH_1} errors and ${CMAKE_MATCH_2} exceptions logged:\n${log}")
  endif()
endfunction()

# check_benchmark_log(<what> <log> <level>)
# A benchmark's player run did what it names before its figures count: the
# player's line of level <level> (its index) loaded, and its closing counts
# (--log-counts) and the log's text with no error or exception.
function(check_benchmark_log what log level)
  if(NOT log MATCHES "(^|\n)level ${level} \"[^\"]*\" loaded")
    message(FATAL_ERROR "the ${what} benchmark's level ${level} was not loaded:\n${log}")
  endif()
  check_logged_counts("the ${what} benchmark" "${log}")
  if(log MATCHES "[A-Za-z]Exception: [^\n]*")
    message(FATAL_ERROR "the ${what} benchmark's log holds \"${CMAKE_MATCH_0}\"")
  endif()
endfunction()

# object_index(<array> <name> <out>): the index of the object called <name> in
# a JSON array of named objects (a template's use, which has no name, is
# passed over); the run fails when there is none.
function(object_index array name out)
  string(JSON count LENGTH "${array}")
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON n ERROR_VARIABLE unnamed GET "${array}" ${i} name)
    if(n STREQUAL name)
      set(${out} ${i} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "the game's description has no object \"${name}\" where the run expects it")
endfunction()
