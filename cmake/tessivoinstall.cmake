# `cmake --install` lays the programs out as they run when installed: the
# client, tessivo-send and the server in bin/, the modules and the
# encryption library in lib/tessivo/ (where the programs look for them
# beside their own folder), the office helper in share/tessivo/, the
# desktop entry and the icon where the desktop's menus find them. Nothing
# installed names the source or the build folder: the build's own search
# paths are dropped on installation.
function(tessivo_install)
  install(TARGETS tessivo tessivo-send tessivo-server RUNTIME DESTINATION bin)
  get_property(modules GLOBAL PROPERTY TESSIVO_MODULES)
  install(TARGETS ${modules} celmask LIBRARY DESTINATION lib/tessivo)
  install(FILES ${CMAKE_SOURCE_DIR}/tools/tessivo-office-helper.py DESTINATION share/tessivo
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  install(FILES ${CMAKE_SOURCE_DIR}/src/client/tessivo.desktop DESTINATION share/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/src/client/icons/tessivo.svg DESTINATION share/icons/hicolor/scalable/apps)
  foreach(size 48 256)
    install(FILES ${CMAKE_SOURCE_DIR}/src/client/icons/tessivo-${size}.png
      DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME tessivo.png)
  endforeach()
  if(TESSIVO_SHARED_LIBS)
    # A build that links the project's libraries as shared objects brings
    # them along, found from the programs' folder.
    tessivo_pch_collect_targets(${CMAKE_SOURCE_DIR} targets)
    set(libraries "")
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "SHARED_LIBRARY" AND target MATCHES "^tessivo_")
        list(APPEND libraries ${target})
      endif()
    endforeach()
    install(TARGETS ${libraries} LIBRARY DESTINATION lib/tessivo)
    foreach(target tessivo tessivo-send tessivo-server ${modules} ${libraries})
      set_property(TARGET ${target} PROPERTY INSTALL_RPATH "$ORIGIN/../lib/tessivo:$ORIGIN")
    endforeach()
  endif()
endfunction()
