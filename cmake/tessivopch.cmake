# Precompiled Qt, standard library and test framework headers, shared by
# every target of the tree: four small host libraries each compile one header
# set once, and every other C++ target reuses the set that fits what it links
# (window code or not, test or not). Targets without Qt, and the fuzz targets
# (built with flags of their own), keep parsing their headers themselves.
#
# Nothing here is named in the targets' own CMakeLists: a library or test
# added later picks up its set when the tree is configured.

option(TESSIVO_PCH "Precompile the Qt headers shared by every target" ON)

set(TESSIVO_PCH_CORE_HEADERS
  <cstdint> <cstring> <cstdio> <functional> <memory> <algorithm> <vector> <array> <map> <optional> <string>
  <utility> <chrono> <atomic> <mutex>
  <QtCore/QString> <QtCore/QList> <QtCore/QFile> <QtCore/QDir> <QtCore/QFileInfo> <QtCore/QStringList>
  <QtCore/QByteArray> <QtCore/QDateTime> <QtCore/QTimer> <QtCore/QCoreApplication> <QtCore/QHash>
  <QtCore/QElapsedTimer> <QtCore/QSet> <QtCore/QPointer> <QtCore/QObject> <QtCore/QVariant>
  <QtCore/QTemporaryDir> <QtCore/QTemporaryFile> <QtCore/QMap> <QtCore/QDebug>)
set(TESSIVO_PCH_GUI_HEADERS
  <QtGui/QPainter> <QtGui/QKeyEvent> <QtGui/QMouseEvent> <QtGui/QIcon> <QtGui/QImage> <QtGui/QPixmap>
  <QtGui/QColor> <QtGui/QFont> <QtGui/QFontMetrics> <QtGui/QGuiApplication>
  <QtWidgets/QApplication> <QtWidgets/QWidget> <QtWidgets/QDialog> <QtWidgets/QPushButton> <QtWidgets/QLineEdit>
  <QtWidgets/QLabel> <QtWidgets/QMenu> <QtWidgets/QComboBox> <QtWidgets/QCheckBox> <QtWidgets/QStyle>
  <QtWidgets/QBoxLayout> <QtWidgets/QHeaderView> <QtWidgets/QScrollBar> <QtWidgets/QAbstractScrollArea>)
set(TESSIVO_PCH_TEST_HEADERS <gtest/gtest.h> <gmock/gmock.h>)

# Every build-system target defined in dir and the folders below it.
function(tessivo_pch_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    tessivo_pch_collect_targets(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Whether target links lib, directly or through anything it links.
function(tessivo_pch_links target lib out)
  set(seen "")
  set(queue ${target})
  set(found FALSE)
  while(queue)
    list(POP_FRONT queue current)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" current "${current}")
    if(current STREQUAL "" OR current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    if(current STREQUAL lib)
      set(found TRUE)
      break()
    endif()
    if(NOT TARGET ${current})
      continue()
    endif()
    get_target_property(imported ${current} IMPORTED)
    if(imported)
      if(current MATCHES "^Qt6::")
        get_target_property(libraries ${current} INTERFACE_LINK_LIBRARIES)
        if(libraries)
          list(APPEND queue ${libraries})
        endif()
      endif()
      continue()
    endif()
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(libraries ${current} ${property})
      if(libraries)
        list(APPEND queue ${libraries})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(tessivo_pch_add_host name)
  cmake_parse_arguments(H "" "" "HEADERS;LIBS;OPTIONS" ${ARGN})
  file(WRITE ${CMAKE_BINARY_DIR}/tessivo_pch/${name}.cpp "// Compiles the shared precompiled headers.\n")
  add_library(${name} STATIC EXCLUDE_FROM_ALL ${CMAKE_BINARY_DIR}/tessivo_pch/${name}.cpp)
  set_target_properties(${name} PROPERTIES AUTOMOC OFF COMPILE_OPTIONS "${H_OPTIONS}")
  target_link_libraries(${name} PRIVATE ${H_LIBS})
  target_precompile_headers(${name} PRIVATE ${H_HEADERS})
endfunction()

function(tessivo_precompile_headers)
  if(NOT TESSIVO_PCH)
    return()
  endif()
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)
  tessivo_pch_collect_targets(${CMAKE_SOURCE_DIR} targets)
  get_directory_property(top_options DIRECTORY ${CMAKE_SOURCE_DIR} COMPILE_OPTIONS)
  set(hosts "")
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(options ${target} COMPILE_OPTIONS)
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reuse ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    if(options MATCHES "fsanitize=fuzzer" OR own OR reuse)
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
    if(NOT sources)
      continue()
    endif()
    tessivo_pch_links(${target} Qt6::Core qt)
    if(NOT qt)
      continue()
    endif()
    tessivo_pch_links(${target} Qt6::Widgets gui)
    tessivo_pch_links(${target} GTest::gtest test)
    set(host tessivo_pch_core)
    set(headers ${TESSIVO_PCH_CORE_HEADERS})
    set(libs Qt6::Core)
    if(gui)
      set(host tessivo_pch_gui)
      list(APPEND headers ${TESSIVO_PCH_GUI_HEADERS})
      set(libs Qt6::Core Qt6::Gui Qt6::Widgets)
    endif()
    if(test)
      string(APPEND host _test)
      list(APPEND headers ${TESSIVO_PCH_TEST_HEADERS})
      list(APPEND libs GTest::gtest GTest::gmock)
    endif()
    # A header set is compiled with the options of the code that uses it
    # (the test code compiles with options of its own).
    if(NOT "${options}" STREQUAL "${top_options}")
      string(MD5 key "${options}")
      string(SUBSTRING ${key} 0 8 key)
      string(APPEND host _${key})
    endif()
    if(NOT host IN_LIST hosts)
      tessivo_pch_add_host(${host} HEADERS ${headers} LIBS ${libs} OPTIONS ${options})
      list(APPEND hosts ${host})
    endif()
    set_property(TARGET ${target} PROPERTY PRECOMPILE_HEADERS_REUSE_FROM ${host})
  endforeach()
endfunction()

# Shared libraries compile with the same command lines as static ones, so
# both builds share the compiler cache's objects: no <target>_EXPORTS macro
# (nothing here needs it), and no position-independence flag of their own
# where Qt's usage requirements already add it to every object.
function(tessivo_shared_objects)
  tessivo_pch_collect_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "SHARED_LIBRARY" OR NOT target MATCHES "^tessivo_")
      continue()
    endif()
    set_property(TARGET ${target} PROPERTY DEFINE_SYMBOL "")
    tessivo_pch_links(${target} Qt6::Core qt)
    if(qt)
      set_property(TARGET ${target} PROPERTY POSITION_INDEPENDENT_CODE OFF)
    endif()
  endforeach()
endfunction()
