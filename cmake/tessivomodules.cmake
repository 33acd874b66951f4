# The parts of the client that bring large libraries of their own are
# modules loaded on first use (src/platform/vmodules.h): a plain start maps
# none of those libraries.

# tessivo_add_module(name SOURCES ... LIBS ... [INCLUDES ...]): the module
# name.so ("tessivo-pdf.so"). It holds only the code that touches its
# library and reaches our code through the interfaces in the headers it
# includes, so it links no library of ours.
function(tessivo_add_module name)
  cmake_parse_arguments(M "" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
  add_library(${name} MODULE ${M_SOURCES})
  target_link_libraries(${name} PRIVATE ${M_LIBS})
  target_include_directories(${name} PRIVATE ${M_INCLUDES})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    AUTOMOC OFF
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/tessivo)
  if(NOT TESSIVO_SANITIZE)
    # Sanitizer runtimes leave symbols for the program to provide.
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  set_property(GLOBAL APPEND PROPERTY TESSIVO_MODULES ${name})
endfunction()

# tessivo_place_modules(target): every module is copied beside the target's
# executable after each build, where the program looks for it first (the
# demo, the tests and the benchmarks run from the build tree). The modules
# are defined under src/, ahead of every program that places them.
function(tessivo_place_modules target)
  get_property(modules GLOBAL PROPERTY TESSIVO_MODULES)
  add_dependencies(${target} ${modules})
  foreach(module ${modules})
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${module}> $<TARGET_FILE_DIR:${target}>
      VERBATIM)
  endforeach()
  # The office helper too: the program runs only the one beside it.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/tools/tessivo-office-helper.py
      $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()
