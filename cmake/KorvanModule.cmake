# One helper for every library and test executable of the project.
#
# Precompiled headers are off by default: measured on this code base (8 cores,
# no ccache) a cold build takes about 1 min 50 s without them and 3 min with
# them, because gcc's precompiled Qt Widgets header is ~150 MB and loading it
# costs more than parsing the headers each translation unit really includes.
option(KORVAN_USE_PCH "Build with the shared precompiled Qt headers" OFF)
#
# Two precompiled-header hosts are built once and reused: one for targets that
# use Qt Core/Network only, one for widget targets. Reusing a PCH needs the same
# compile definitions, so every target of a kind links the same Qt set.

set(KORVAN_SRC_DIR ${PROJECT_SOURCE_DIR}/src)

function(korvan_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers -Winvalid-pch)
  # In a unity source gcc takes the included .cpp files for headers and warns
  # about every coroutine frame or template that holds a file-local type.
  if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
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
  target_include_directories(${name} PUBLIC ${KORVAN_SRC_DIR} ${PROJECT_BINARY_DIR}/src)
  set(host korvan_pch)
  if(K_TEST)
    set(host korvan_pch_test)
    target_link_libraries(${name} PUBLIC Qt6::Test)
  endif()
  if(K_UI)
    target_link_libraries(${name} PUBLIC ${KORVAN_UI_QT} ${K_DEPS})
    korvan_reuse_pch(${name} ${host}_ui)
  else()
    target_link_libraries(${name} PUBLIC ${KORVAN_CORE_QT} ${K_DEPS})
    korvan_reuse_pch(${name} ${host}_core)
  endif()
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
