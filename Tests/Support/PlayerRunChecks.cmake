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

# Each 8-bit channel value linearised as the sRGB curve does ((c / 255 +
# 0.055) / 1.055 to the power 2.4, or c / 255 / 12.92 near black), in
# millionths: 256 entries, for the relative luminances below.
set(srgb_linear_millionths 0 304 607 911 1214 1518 1821 2125 2428 2732 3035 3347 3677 4025 4391 4777 5182 5605 6049
    6512 6995 7499 8023 8568 9134 9721 10330 10960 11612 12286 12983 13702 14444 15209 15996 16807 17642 18500 19382
    20289 21219 22174 23153 24158 25187 26241 27321 28426 29557 30713 31896 33105 34340 35601 36889 38204 39546 40915
    42311 43735 45186 46665 48172 49707 51269 52861 54480 56128 57805 59511 61246 63010 64803 66626 68478 70360 72272
    74214 76185 78187 80220 82283 84376 86500 88656 90842 93059 95307 97587 99899 102242 104616 107023 109462 111932
    114435 116971 119538 122139 124772 127438 130136 132868 135633 138432 141263 144128 147027 149960 152926 155926
    158961 162029 165132 168269 171441 174647 177888 181164 184475 187821 191202 194618 198069 201556 205079 208637
    212231 215861 219526 223228 226966 230740 234551 238398 242281 246201 250158 254152 258183 262251 266356 270498
    274677 278894 283149 287441 291771 296138 300544 304987 309469 313989 318547 323143 327778 332452 337164 341914
    346704 351533 356400 361307 366253 371238 376262 381326 386429 391572 396755 401978 407240 412543 417885 423268
    428690 434154 439657 445201 450786 456411 462077 467784 473531 479320 485150 491021 496933 502886 508881 514918
    520996 527115 533276 539479 545724 552011 558340 564712 571125 577580 584078 590619 597202 603827 610496 617207
    623960 630757 637597 644480 651406 658375 665387 672443 679542 686685 693872 701102 708376 715694 723055 730461
    737910 745404 752942 760525 768151 775822 783538 791298 799103 806952 814847 822786 830770 838799 846873 854993
    863157 871367 879622 887923 896269 904661 913099 921582 930111 938686 947307 955973 964686 973445 982251 991102
    1000000)

# relative_luminance(<"r g b"> <out>): 0.2126 R + 0.7152 G + 0.0722 B of the
# linearised channels, in units of 10^-10 (1 is 10000000000).
function(relative_luminance colour out)
  string(REPLACE " " ";" colour "${colour}")
  set(sum 0)
  set(weights 2126 7152 722)
  foreach(channel weight IN ZIP_LISTS colour weights)
    list(GET srgb_linear_millionths ${channel} linear)
    math(EXPR sum "${sum} + ${weight} * ${linear}")
  endforeach()
  set(${out} ${sum} PARENT_SCOPE)
endfunction()

# contrast_at_least(<"r g b"> <"r g b"> <tenths> <out>): whether the two
# colours' contrast ratio (L1 + 0.05) / (L2 + 0.05) of their relative
# luminances is at least <tenths> / 10; TRUE or FALSE.
function(contrast_at_least one two tenths out)
  relative_luminance("${one}" lum_one)
  relative_luminance("${two}" lum_two)
  if(lum_one LESS lum_two)
    set(swap ${lum_one})
    set(lum_one ${lum_two})
    set(lum_two ${swap})
  endif()
  math(EXPR lhs "(${lum_one} + 500000000) * 10")
  math(EXPR rhs "(${lum_two} + 500000000) * ${tenths}")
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
# The colour of a label's words on frame <frame>: black or white, whichever
# has the higher contrast against the frame's colour (black from a relative
# luminance of 0.179 up, where the two ratios meet, so at least 4.58:1); "r g b".
function(placeholder_label_colour k out)
  placeholder_colour(${k} fill)
  relative_luminance("${fill}" lum)
  # (L + 0.05) / 0.05 against 1.05 / (L + 0.05): black when (L + 0.05)^2 >= 0.0525.
  math(EXPR square "((${lum} + 500000000) / 10000) * ((${lum} + 500000000) / 10000)")
  if(square GREATER_EQUAL 52500000000)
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
