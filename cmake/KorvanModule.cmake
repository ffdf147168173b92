# One helper for every library and test executable of the project.
#
# Precompiled headers are on by default: on 2 cores without ccache, with unity
# builds, a cold build took 10 min 25 s with them and 11 min 34 s without
# (docs/performance.md). Most of the gain is in the test executables, each a
# single source that parses Qt Widgets and Qt Test again.
option(KORVAN_USE_PCH "Build with the shared precompiled Qt headers" ON)
#
# Two precompiled-header hosts are built once and reused: one for targets that
# use Qt Core/Network only, one for widget targets. Reusing a PCH needs the same
# compile definitions, so every target of a kind links the same Qt set.

set(KORVAN_SRC_DIR ${PROJECT_SOURCE_DIR}/src)

# Unity builds: each library compiles as a few large units, so the Qt and
# QCoro headers are parsed once per unit instead of once per source file.
# File-local helpers must therefore have names unique within their library.
option(KORVAN_UNITY_BUILD "Compile each library as a few large units" ON)
set(KORVAN_UNITY_BATCH 16 CACHE STRING "Source files per unity unit")

function(korvan_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers -Winvalid-pch)
  # In a unity source gcc takes the included .cpp files for headers and warns
  # about every coroutine frame or template that holds a file-local type.
  if((CMAKE_UNITY_BUILD OR KORVAN_UNITY_BUILD) AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

set(KORVAN_CORE_QT Qt6::Core Qt6::Network QCoro6::Core QCoro6::Network)
set(KORVAN_UI_QT ${KORVAN_CORE_QT} Qt6::Gui Qt6::Widgets)

# korvan_pch_host(<name> core|ui [TEST]): a tiny library whose only job is to
# compile the shared precompiled header once for its kind of target.
function(korvan_pch_host name kind)
  cmake_parse_arguments(K "TEST" "" "" ${ARGN})
  set(src ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  file(WRITE ${src} "// precompiled header host\n")
  add_library(${name} STATIC ${src})
  korvan_warnings(${name})
  if(kind STREQUAL "ui")
    target_link_libraries(${name} PUBLIC ${KORVAN_UI_QT})
    target_precompile_headers(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch_ui.h)
  else()
    target_link_libraries(${name} PUBLIC ${KORVAN_CORE_QT})
    target_precompile_headers(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch_core.h)
  endif()
  if(K_TEST)
    target_link_libraries(${name} PUBLIC Qt6::Test)
  endif()
endfunction()

if(KORVAN_USE_PCH)
  korvan_pch_host(korvan_pch_core core)
  korvan_pch_host(korvan_pch_ui ui)
  korvan_pch_host(korvan_pch_test_core core TEST)
  korvan_pch_host(korvan_pch_test_ui ui TEST)
endif()

function(korvan_reuse_pch target host)
  if(KORVAN_USE_PCH)
    target_precompile_headers(${target} REUSE_FROM ${host})
  endif()
endfunction()

# korvan_library(<name> [UI] [TEST] SOURCES ... [DEPS ...])
# UI libraries may use widgets; the others stay on Qt Core and Network.
# TEST marks test-support libraries (they link Qt Test).
function(korvan_library name)
  cmake_parse_arguments(K "UI;TEST" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${K_SOURCES})
  korvan_warnings(${name})
  if(KORVAN_UNITY_BUILD)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KORVAN_UNITY_BATCH})
  endif()
  target_include_directories(${name} PUBLIC ${KORVAN_SRC_DIR} ${PROJECT_BINARY_DIR}/src)
  set(host korvan_pch)
  if(K_TEST)
    set(host korvan_pch_test)
    target_link_libraries(${name} PUBLIC Qt6::Test)
  endif()
  if(K_UI)
    target_link_libraries(${name} PUBLIC ${KORVAN_UI_QT} ${K_DEPS})
    korvan_reuse_pch(${name} ${host}_ui)
    set_target_properties(${name} PROPERTIES KORVAN_UI ON)
  else()
    target_link_libraries(${name} PUBLIC ${KORVAN_CORE_QT} ${K_DEPS})
    korvan_reuse_pch(${name} ${host}_core)
    set_property(GLOBAL APPEND PROPERTY KORVAN_DATA_LIBRARIES ${name})
  endif()
endfunction()

# Data-layer libraries stay free of Gui and Widgets. A public dependency on a
# UI library would bring them in without any error, so once every target is
# known the whole link closure of each data-layer library is checked.
function(korvan_ui_in_closure target out)
  set(seen "")
  set(queue ${target})
  set(found "")
  while(queue)
    list(POP_FRONT queue current)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" current "${current}")
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(aliased ${current} ALIASED_TARGET)
    if(aliased)
      list(APPEND queue ${aliased})
      continue()
    endif()
    if(current MATCHES "^Qt6::(Gui|Widgets)$")
      set(found ${current})
      break()
    endif()
    get_target_property(type ${current} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(is_ui ${current} KORVAN_UI)
      if(is_ui)
        set(found ${current})
        break()
      endif()
      get_target_property(links ${current} LINK_LIBRARIES)
      if(links)
        list(APPEND queue ${links})
      endif()
    endif()
    get_target_property(ilinks ${current} INTERFACE_LINK_LIBRARIES)
    if(ilinks)
      list(APPEND queue ${ilinks})
    endif()
  endwhile()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(korvan_check_layering)
  get_property(libs GLOBAL PROPERTY KORVAN_DATA_LIBRARIES)
  foreach(lib ${libs})
    korvan_ui_in_closure(${lib} ui)
    if(ui)
      message(FATAL_ERROR "${lib} is a data-layer library but links ${ui}: move the dependency to its _ui library")
    endif()
  endforeach()
endfunction()

# korvan_test(<name> [UI] SOURCES ... [DEPS ...])
# A QtTest executable registered with CTest; runs offscreen.
function(korvan_test name)
  cmake_parse_arguments(K "UI" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${K_SOURCES})
  korvan_warnings(${name})
  target_link_libraries(${name} PRIVATE korvan_test_support ${K_DEPS} Qt6::Test)
  if(K_UI)
    target_link_libraries(${name} PRIVATE korvan_test_support_ui)
    target_link_libraries(${name} PRIVATE ${KORVAN_UI_QT})
    korvan_reuse_pch(${name} korvan_pch_test_ui)
  else()
    target_link_libraries(${name} PRIVATE ${KORVAN_CORE_QT})
    korvan_reuse_pch(${name} korvan_pch_test_core)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
