# zel_gauge(FOLDER FILE_NAME name DESCRIPTION text [GAUGE_NAME name] [LIBRARIES lib...]
#           [PREVIEWS "state: TOKEN=VALUE ..."...] [SWEEPS "name: TOKEN=FROM:TO:STEP"...]
#           [TOKENS "NUMBER: name"...] [EVENTS "NUMBER: name"...] [HELP_IDS "NUMBER: name"...]
#           [STRIP_SCALES "BITMAP: STRIP_W STRIP_H WINDOW_W WINDOW_H LOW HIGH INDEX"...]
#           [EVENT_MAP "EVENT TOKEN ACTION NAME"...]
#           FOOTPRINT bytes [CALLBACK_BUDGETS "callback: TOKEN MEDIAN"...])
#
# Declares the gauge module in gauges/FOLDER: records.cpp with its records and callbacks,
# pictures.cpp with the drawing of its bitmaps (the generator writes them and the resource script
# that lists them), layout.h with what both place (ids and positions), and optionally
# pictures_test.cpp (native) and
# gauge_test.cpp (run under Wine against the built module). LIBRARIES are the Windows import
# libraries the module may import from; PREVIEWS are the states `make` renders into
# dist/previews/FILE_NAME-state.png, SWEEPS the animations it renders into
# dist/previews/FILE_NAME-name.png (animated PNG).
#
# What gaugehost knows of the gauge, written into the set's file (zel.set, beside gaugehost): its
# gauge name (GAUGE_NAME, where it is not the file name), the names of the host variables it
# reads (TOKENS), the command events it sends (EVENTS) and the help ids it offers (HELP_IDS), and
# the scales printed on its moving images' strips (STRIP_SCALES: the strip's picture id and the
# sizes of the strip and window pictures it was measured on, then the strip columns the range's
# low and high ends bring under the window's index column, and that column). What gaugehost live
# does with its command events: its lines of the set's event map (EVENT_MAP, into zel.events, in
# the event map's own format, host/core/event_map.h). And what the tests hold it to: the bytes of
# the file beyond its bitmaps (FOOTPRINT), and the median instructions per call of each callback,
# found by a token it serves (CALLBACK_BUDGETS).
function(zel_gauge folder)
  cmake_parse_arguments(G "" "FILE_NAME;DESCRIPTION;GAUGE_NAME;FOOTPRINT"
                        "LIBRARIES;PREVIEWS;SWEEPS;TOKENS;EVENTS;HELP_IDS;STRIP_SCALES;EVENT_MAP;CALLBACK_BUDGETS"
                        ${ARGN})
  if(NOT G_GAUGE_NAME)
    set(G_GAUGE_NAME ${G_FILE_NAME})
  endif()
  if(NOT G_FOOTPRINT)
    message(FATAL_ERROR "zel_gauge(${folder}): FOOTPRINT, the module's bytes beyond its bitmaps, is missing")
  endif()
  # The gauge's lines of the set's file, in both builds: the native tests read them too.
  set(set_lines "module ${G_FILE_NAME}.gau ${G_GAUGE_NAME} ${G_DESCRIPTION}\n")
  foreach(kind_word IN ITEMS TOKENS:token EVENTS:event HELP_IDS:help STRIP_SCALES:strip)
    string(REPLACE ":" ";" kind_word ${kind_word})
    list(GET kind_word 0 kind)
    list(GET kind_word 1 word)
    foreach(item IN LISTS G_${kind})
      if(NOT item MATCHES "^([^:]+):[ ]*(.+)$")
        message(FATAL_ERROR "zel_gauge(${folder}) ${kind}: '${item}' is not 'NUMBER: text'")
      endif()
      string(APPEND set_lines "  ${word} ${CMAKE_MATCH_1} ${CMAKE_MATCH_2}\n")
    endforeach()
  endforeach()
  set_property(GLOBAL APPEND_STRING PROPERTY ZEL_SET_LINES "${set_lines}")
  if(G_EVENT_MAP)
    string(REPLACE ";" "\n" event_lines "${G_EVENT_MAP}")
    set_property(GLOBAL APPEND_STRING PROPERTY ZEL_EVENT_MAP_LINES
                 "\n# ${G_FILE_NAME}.gau, ${G_DESCRIPTION}\n${event_lines}\n")
  endif()
  set(budgets "")
  foreach(item IN LISTS G_CALLBACK_BUDGETS)
    if(NOT item MATCHES "^([A-Za-z_0-9]+):[ ]*([0-9]+)[ ]+([0-9]+)$")
      message(FATAL_ERROR "zel_gauge(${folder}) CALLBACK_BUDGETS: '${item}' is not 'callback: TOKEN MEDIAN'")
    endif()
    string(APPEND budgets "    {\"${folder}\", \"${CMAKE_MATCH_1}\", ${CMAKE_MATCH_2}, ${CMAKE_MATCH_3}},\n")
  endforeach()
  set_property(GLOBAL APPEND_STRING PROPERTY ZEL_CALLBACK_BUDGETS "${budgets}")

  set(dir ${CMAKE_CURRENT_SOURCE_DIR})

  if(NOT CMAKE_CROSSCOMPILING)
    target_sources(picgen_gauges PRIVATE ${dir}/pictures.cpp)
    if(EXISTS ${dir}/pictures_test.cpp)
      target_sources(picture_tests PRIVATE ${dir}/pictures_test.cpp)
    endif()
    return()
  endif()

  # The pictures, drawn by the native build's generator, which also writes bitmaps.rc, the
  # resource script that lists them; it rewrites both whenever it is rebuilt.
  set(bmpdir ${CMAKE_CURRENT_BINARY_DIR}/bitmaps)
  add_custom_command(OUTPUT ${bmpdir}/bitmaps.rc
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${bmpdir}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bmpdir}
    COMMAND ${ZEL_PICGEN} ${folder} ${bmpdir}
    DEPENDS ${ZEL_PICGEN}
    COMMENT "Drawing the pictures of ${G_FILE_NAME}"
    VERBATIM)

  set(ZEL_FILE_NAME ${G_FILE_NAME}.gau)
  set(ZEL_DESCRIPTION ${G_DESCRIPTION})
  set(ZEL_GAUGE_NAME ${G_FILE_NAME})
  configure_file(${CMAKE_SOURCE_DIR}/frame/version.rc.in ${CMAKE_CURRENT_BINARY_DIR}/version.rc @ONLY)
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/resources.rc CONTENT
    "// Resources of ${G_FILE_NAME}.gau, generated by the build: the version and the bitmaps.\n#include \"version.rc\"\n#include \"bitmaps.rc\"\n")
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/resources.rc PROPERTIES
    OBJECT_DEPENDS "${bmpdir}/bitmaps.rc;${CMAKE_CURRENT_BINARY_DIR}/version.rc")

  add_library(${folder} SHARED
    ${dir}/records.cpp
    ${CMAKE_SOURCE_DIR}/frame/module.cpp
    ${CMAKE_SOURCE_DIR}/frame/exports.def
    ${CMAKE_CURRENT_BINARY_DIR}/resources.rc)
  set_target_properties(${folder} PROPERTIES OUTPUT_NAME ${G_FILE_NAME} PREFIX "" SUFFIX ".gau")
  target_include_directories(${folder} PRIVATE ${CMAKE_SOURCE_DIR}/frame ${bmpdir} ${CMAKE_CURRENT_BINARY_DIR})
  # The section layout, with an import directory only in a module that imports.
  set(ZEL_IMPORT_DIRECTORY "")
  if(G_LIBRARIES)
    file(READ ${CMAKE_SOURCE_DIR}/frame/imports.ld ZEL_IMPORT_DIRECTORY)
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/frame/imports.ld)
  configure_file(${CMAKE_SOURCE_DIR}/frame/module.ld.in ${CMAKE_CURRENT_BINARY_DIR}/module.ld @ONLY)
  # Pentium code, no runtime: the routines are short forwarding sequences and callbacks of a
  # few instructions, and the module must run on the simulator's minimum machine. Small code:
  # no frame pointer, arguments pushed (no stack probes are needed for frames this small), no
  # compiler identification strings, and records aligned as the ABI asks rather than padded out
  # for speed.
  target_compile_options(${folder} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-march=pentium -mtune=pentium -Os -ffreestanding -fno-exceptions -fno-rtti
      -fno-asynchronous-unwind-tables -fno-stack-protector -fno-threadsafe-statics
      -fomit-frame-pointer -mno-accumulate-outgoing-args -mno-stack-arg-probe -fno-ident -malign-data=abi
      -Wall -Wextra -Werror>)
  target_link_options(${folder} PRIVATE
    -nostdlib -nostartfiles -s
    -Wl,-T,${CMAKE_CURRENT_BINARY_DIR}/module.ld
    -Wl,-e,_DllEntry@12
    -Wl,--subsystem,windows:4.0
    -Wl,--major-os-version,4 -Wl,--minor-os-version,0
    -Wl,--disable-auto-import -Wl,--no-insert-timestamp)
  set_property(TARGET ${folder} PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/module.ld ${ZEL_FOLD_RELOCATIONS})
  # The linker gives the relocations a section of their own; the native tool moves them into the
  # unused end of another section, saving that section's block of the file.
  add_custom_command(TARGET ${folder} POST_BUILD
    COMMAND ${ZEL_FOLD_RELOCATIONS} $<TARGET_FILE:${folder}>
    VERBATIM)
  target_link_libraries(${folder} PRIVATE ${G_LIBRARIES})

  set_property(GLOBAL APPEND PROPERTY ZEL_GAUGES ${folder})
  set_property(TARGET ${folder} PROPERTY ZEL_IMPORT_LIBRARIES "${G_LIBRARIES}")
  set_property(TARGET ${folder} PROPERTY ZEL_PREVIEWS "${G_PREVIEWS}")
  set_property(TARGET ${folder} PROPERTY ZEL_SWEEPS "${G_SWEEPS}")
  set_property(TARGET ${folder} PROPERTY ZEL_DESCRIPTION "${G_DESCRIPTION}")
  set_property(TARGET ${folder} PROPERTY ZEL_FOOTPRINT "${G_FOOTPRINT}")
  if(EXISTS ${dir}/gauge_test.cpp)
    set_property(GLOBAL APPEND PROPERTY ZEL_GAUGE_TESTS ${dir}/gauge_test.cpp)
  endif()
  install(FILES $<TARGET_FILE:${folder}> DESTINATION .)
endfunction()
