# zel_gauge(FOLDER FILE_NAME name DESCRIPTION text BITMAPS id... [LIBRARIES lib...]
#           [PREVIEWS "state: TOKEN=VALUE ..."...] [SWEEPS "name: TOKEN=FROM:TO:STEP"...])
#
# Declares the gauge module in gauges/FOLDER: records.cpp with its records and callbacks,
# FOLDER.rc with its bitmaps (ids in lower-case hex, as the generator names them),
# pictures.cpp with the drawing of those bitmaps, and optionally pictures_test.cpp (native) and
# gauge_test.cpp (run under Wine against the built module). LIBRARIES are the Windows import
# libraries the module may import from; PREVIEWS are the states `make` renders into
# dist/previews/FILE_NAME-state.png, SWEEPS the animations it renders into
# dist/previews/FILE_NAME-name.png (animated PNG).
function(zel_gauge folder)
  cmake_parse_arguments(G "" "FILE_NAME;DESCRIPTION" "BITMAPS;LIBRARIES;PREVIEWS;SWEEPS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})

  if(NOT CMAKE_CROSSCOMPILING)
    target_sources(picgen_gauges PRIVATE ${dir}/pictures.cpp)
    if(EXISTS ${dir}/pictures_test.cpp)
      target_sources(picture_tests PRIVATE ${dir}/pictures_test.cpp)
    endif()
    return()
  endif()

  # The pictures, drawn by the native build's generator.
  set(bmpdir ${CMAKE_CURRENT_BINARY_DIR}/bitmaps)
  set(bmps)
  foreach(id IN LISTS G_BITMAPS)
    list(APPEND bmps ${bmpdir}/bitmap_${id}.bmp)
  endforeach()
  add_custom_command(OUTPUT ${bmps}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bmpdir}
    COMMAND ${ZEL_PICGEN} ${folder} ${bmpdir}
    DEPENDS ${ZEL_PICGEN}
    COMMENT "Drawing the pictures of ${G_FILE_NAME}"
    VERBATIM)

  set(ZEL_FILE_NAME ${G_FILE_NAME}.gau)
  set(ZEL_DESCRIPTION ${G_DESCRIPTION})
  set(ZEL_GAUGE_NAME ${G_FILE_NAME})
  configure_file(${CMAKE_SOURCE_DIR}/frame/version.rc.in ${CMAKE_CURRENT_BINARY_DIR}/version.rc @ONLY)
  set_source_files_properties(${dir}/${folder}.rc PROPERTIES
    OBJECT_DEPENDS "${bmps};${CMAKE_CURRENT_BINARY_DIR}/version.rc")

  add_library(${folder} SHARED
    ${dir}/records.cpp
    ${CMAKE_SOURCE_DIR}/frame/module.cpp
    ${CMAKE_SOURCE_DIR}/frame/exports.def
    ${dir}/${folder}.rc)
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
  # no frame pointer, arguments pushed (no stack probes are needed for frames this small), and
  # no compiler identification strings.
  target_compile_options(${folder} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-march=pentium -mtune=pentium -Os -ffreestanding -fno-exceptions -fno-rtti
      -fno-asynchronous-unwind-tables -fno-stack-protector -fno-threadsafe-statics
      -fomit-frame-pointer -mno-accumulate-outgoing-args -mno-stack-arg-probe -fno-ident
      -Wall -Wextra -Werror>)
  target_link_options(${folder} PRIVATE
    -nostdlib -nostartfiles -s
    -Wl,-T,${CMAKE_CURRENT_BINARY_DIR}/module.ld
    -Wl,-e,_DllEntry@12
    -Wl,--subsystem,windows:4.0
    -Wl,--major-os-version,4 -Wl,--minor-os-version,0
    -Wl,--disable-auto-import -Wl,--no-insert-timestamp)
  set_property(TARGET ${folder} PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/module.ld)
  target_link_libraries(${folder} PRIVATE ${G_LIBRARIES})

  set_property(GLOBAL APPEND PROPERTY ZEL_GAUGES ${folder})
  set_property(TARGET ${folder} PROPERTY ZEL_IMPORT_LIBRARIES "${G_LIBRARIES}")
  set_property(TARGET ${folder} PROPERTY ZEL_PREVIEWS "${G_PREVIEWS}")
  set_property(TARGET ${folder} PROPERTY ZEL_SWEEPS "${G_SWEEPS}")
  set_property(TARGET ${folder} PROPERTY ZEL_DESCRIPTION "${G_DESCRIPTION}")
  if(EXISTS ${dir}/gauge_test.cpp)
    set_property(GLOBAL APPEND PROPERTY ZEL_GAUGE_TESTS ${dir}/gauge_test.cpp)
  endif()
  install(FILES $<TARGET_FILE:${folder}> DESTINATION .)
endfunction()
