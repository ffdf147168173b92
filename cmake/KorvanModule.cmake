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
# Each unit also compiles again every template and inline function its sources
# share (containers, coroutine frames, the fake service in tests), so fewer
# units cost less in all; a target's sources are spread evenly over the fewest
# units of at most the batch size, so no unit is left with a small remainder
# that pays the whole fixed cost.
option(KORVAN_UNITY_BUILD "Compile each library as a few large units" ON)
set(KORVAN_UNITY_BATCH 48 CACHE STRING "At most this many source files per unity unit")

# korvan_unity(<target> <limit>): unity build in the fewest units of at most
# <limit> sources, all of about the same size.
function(korvan_unity target limit)
  get_target_property(sources ${target} SOURCES)
  set(count 0)
  foreach(src ${sources})
    if(src MATCHES "\\.(cpp|cxx|cc)$")
      get_source_file_property(header_only ${src} HEADER_FILE_ONLY)
      get_source_file_property(skip ${src} SKIP_UNITY_BUILD_INCLUSION)
      if(NOT header_only AND NOT skip)
        math(EXPR count "${count} + 1")
      endif()
    endif()
  endforeach()
  set(batch ${limit})
  if(count GREATER limit)
    math(EXPR units "(${count} + ${limit} - 1) / ${limit}")
    math(EXPR batch "(${count} + ${units} - 1) / ${units}")
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
endfunction()

function(korvan_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers -Winvalid-pch)
  # In a unity source gcc takes the included .cpp files for headers and warns
  # about every coroutine frame or template that holds a file-local type.
  if((CMAKE_UNITY_BUILD OR KORVAN_UNITY_BUILD) AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# Test code (test executables, their support libraries and their precompiled
# headers) is compiled with these options after the build type's own: -O0, so
# the test code is not optimised (a quarter of a test unit's compile at -O1)
# while the libraries under test keep the build type's optimisation. A
# precompiled header is only valid with the options it was made with, hence one
# setting for all test code.
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(korvan_test_code_default "")
else()
  set(korvan_test_code_default "-O0")
endif()
set(KORVAN_TEST_CODE_OPTIONS "${korvan_test_code_default}" CACHE STRING
    "Compile options for test code (empty: the build type's own)")

function(korvan_test_code_options target)
  if(KORVAN_TEST_CODE_OPTIONS)
    target_compile_options(${target} PRIVATE ${KORVAN_TEST_CODE_OPTIONS})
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
  # Nothing to moc here; an autogen step would only compile an empty unit
  # against the precompiled header.
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  korvan_warnings(${name})
  set(header pch_${kind}.h)
  if(K_TEST)
    set(header pch_test_${kind}.h)
    target_link_libraries(${name} PUBLIC Qt6::Test)
    korvan_test_code_options(${name})
  endif()
  if(kind STREQUAL "ui")
    target_link_libraries(${name} PUBLIC ${KORVAN_UI_QT})
  else()
    target_link_libraries(${name} PUBLIC ${KORVAN_CORE_QT})
  endif()
  target_precompile_headers(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/${header})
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

# The moc output of a library's headers is compiled inside its last unity unit,
# where the headers are already parsed, instead of as a unit of its own.
function(korvan_moc_in_unity target)
  set(autogen ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen)
  set(mocs ${autogen}/mocs_compilation.cpp)
  set_source_files_properties(${mocs} PROPERTIES GENERATED ON HEADER_FILE_ONLY ON)
  set(unit ${CMAKE_CURRENT_BINARY_DIR}/${target}_mocs_unity.cpp)
  file(CONFIGURE OUTPUT ${unit} CONTENT "// moc output of the library's headers\n#include \"${mocs}\"\n")
  set_source_files_properties(${unit} PROPERTIES SKIP_AUTOGEN ON)
  target_sources(${target} PRIVATE ${unit})
endfunction()

# korvan_library(<name> [UI] [TEST] [LAYER FINANCE|REGISTER] SOURCES ... [DEPS ...])
# UI libraries may use widgets; the others stay on Qt Core and Network.
# TEST marks test-support libraries (they link Qt Test).
# LAYER REGISTER marks the register kit and the registers' libraries, LAYER
# FINANCE the treasury ones: no register library may link a finance one.
function(korvan_library name)
  cmake_parse_arguments(K "UI;TEST" "LAYER" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${K_SOURCES})
  korvan_warnings(${name})
  if(KORVAN_UNITY_BUILD)
    korvan_moc_in_unity(${name})
    korvan_unity(${name} ${KORVAN_UNITY_BATCH})
  endif()
  target_include_directories(${name} PUBLIC ${KORVAN_SRC_DIR} ${PROJECT_BINARY_DIR}/src)
  set(host korvan_pch)
  if(K_TEST)
    set(host korvan_pch_test)
    target_link_libraries(${name} PUBLIC Qt6::Test)
    korvan_test_code_options(${name})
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
  if(K_LAYER)
    if(NOT K_LAYER MATCHES "^(FINANCE|REGISTER)$")
      message(FATAL_ERROR "${name}: unknown LAYER ${K_LAYER}")
    endif()
    set_target_properties(${name} PROPERTIES KORVAN_LAYER ${K_LAYER})
    set_property(GLOBAL APPEND PROPERTY KORVAN_${K_LAYER}_LIBRARIES ${name})
  endif()
endfunction()

# Data-layer libraries stay free of Gui and Widgets. A public dependency on a
# UI library would bring them in without any error, so once every target is
# known the whole link closure of each data-layer library is checked; the
# same walk finds a finance library in a register library's closure.
# korvan_first_in_closure(<target> ui|finance|named <out> [<name>...]): the
# first UI (or finance, or named) library or Qt module met in the link
# closure, or empty.
function(korvan_first_in_closure target kind out)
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
    if(kind STREQUAL "ui" AND current MATCHES "^Qt6::(Gui|Widgets)$")
      set(found ${current})
      break()
    endif()
    get_target_property(type ${current} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      if(kind STREQUAL "ui")
        get_target_property(hit ${current} KORVAN_UI)
      elseif(kind STREQUAL "named")
        set(hit OFF)
        if(NOT current STREQUAL target AND current IN_LIST ARGN)
          set(hit ON)
        endif()
      else()
        get_target_property(layer ${current} KORVAN_LAYER)
        set(hit OFF)
        if(layer STREQUAL "FINANCE")
          set(hit ON)
        endif()
      endif()
      if(hit)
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

# korvan_never_links(<library> <forbidden>...): <library>'s link closure may
# hold none of <forbidden>; checked with the rest once every target is known.
function(korvan_never_links lib)
  string(JOIN " " forbidden ${ARGN})
  set_property(GLOBAL APPEND PROPERTY KORVAN_NEVER_LINKS "${lib}=${forbidden}")
endfunction()

function(korvan_check_layering)
  get_property(libs GLOBAL PROPERTY KORVAN_DATA_LIBRARIES)
  foreach(lib ${libs})
    korvan_first_in_closure(${lib} ui found)
    if(found)
      message(FATAL_ERROR "${lib} is a data-layer library but links ${found}: move the dependency to its _ui library")
    endif()
  endforeach()
  get_property(registers GLOBAL PROPERTY KORVAN_REGISTER_LIBRARIES)
  foreach(lib ${registers})
    korvan_first_in_closure(${lib} finance found)
    if(found)
      message(FATAL_ERROR "${lib} is a register library but links the finance library ${found}: registers stand below finance")
    endif()
  endforeach()
  get_property(rules GLOBAL PROPERTY KORVAN_NEVER_LINKS)
  foreach(rule ${rules})
    string(REPLACE "=" ";" parts "${rule}")
    list(POP_FRONT parts lib)
    string(REPLACE " " ";" forbidden "${parts}")
    korvan_first_in_closure(${lib} named found ${forbidden})
    if(found)
      message(FATAL_ERROR "${lib} links ${found}, which it must never link (see docs/architecture.md)")
    endif()
  endforeach()
endfunction()

# korvan_direct_moc(<target>): for an executable whose sources are .cpp files
# that each end with #include "<file name>.moc", run moc on each as its own
# build step instead of an autogen step plus the compile of its (empty) moc unit.
# Anything else (a header with Q_OBJECT, a source without the include) keeps
# AUTOMOC.
function(korvan_direct_moc target)
  get_target_property(sources ${target} SOURCES)
  set(mocdir ${CMAKE_CURRENT_BINARY_DIR}/${target}_moc)
  set(pairs "")
  foreach(src ${sources})
    get_filename_component(abs ${src} ABSOLUTE)
    get_filename_component(stem ${abs} NAME_WE)
    if(NOT abs MATCHES "\\.cpp$" OR NOT EXISTS ${abs})
      return()
    endif()
    file(READ ${abs} text)
    if(text MATCHES "#include \"${stem}\\.moc\"")
      list(APPEND pairs "${abs}|${mocdir}/${stem}.moc")
    elseif(text MATCHES "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
      return()
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  foreach(pair ${pairs})
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 abs)
    list(GET pair 1 out)
    qt6_generate_moc(${abs} ${out} TARGET ${target})
    target_sources(${target} PRIVATE ${out})
  endforeach()
  if(pairs)
    target_include_directories(${target} PRIVATE ${mocdir})
  endif()
endfunction()

# korvan_executable_kind(<target> <ui> <host prefix>): links the Qt set of the
# executable's kind and reuses that kind's precompiled header.
function(korvan_executable_kind target ui host)
  if(ui)
    target_link_libraries(${target} PRIVATE ${KORVAN_UI_QT})
    korvan_reuse_pch(${target} ${host}_ui)
  else()
    target_link_libraries(${target} PRIVATE ${KORVAN_CORE_QT})
    korvan_reuse_pch(${target} ${host}_core)
  endif()
endfunction()

# The test sources of a folder are compiled a few at a time as unity units:
# a test spends much of its compile on the project headers and templates the
# tests of its folder share. Each source therefore keeps its code in a
# namespace named after the file (checked below), and a Q_DECLARE_METATYPE
# shared by several tests lives in tests/support (test_metatypes.h).
# Two units of 8 sources cost 1.37 times one unit of the same 16 (the fixed
# part: the fake service, QtTest's templates and the coroutine runners compiled
# again in each unit). 0 or 1: a unit per source.
set(KORVAN_TEST_UNITY_BATCH 24 CACHE STRING "At most this many test sources per unity unit (0 or 1: one unit per source)")

# korvan_test(<name> [UI] [STANDALONE] SOURCES ... [DEPS ...])
# A QtTest class registered with CTest; runs offscreen. The tests of one folder
# are linked into one executable, tests_<folder> (one link instead of one per
# test), and ctest runs it with the test's name as first argument. The source
# registers its class with KORVAN_TEST_MAIN or KORVAN_UI_TEST_MAIN
# (tests/support/test_main.h). STANDALONE keeps an executable of its own, for a
# test with its own main.
# The executable of a test folder: tests_<folder path with underscores>.
function(korvan_test_area_name out)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" area "tests_${folder}")
  set(${out} ${area} PARENT_SCOPE)
endfunction()

function(korvan_add_test_area area)
  if(TARGET ${area})
    return()
  endif()
  add_executable(${area})
  korvan_warnings(${area})
  korvan_test_code_options(${area})
  target_link_libraries(${area} PRIVATE korvan_test_support Qt6::Test)
  set_target_properties(${area} PROPERTIES KORVAN_TEST_UI OFF)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL korvan_finish_test_area [[${area}]])")
endfunction()

# korvan_test_executable(): the tests of this folder and of every folder below
# it build into this folder's one executable (a module's area folders share
# their module's: one link and full unity units instead of one per area).
macro(korvan_test_executable)
  korvan_test_area_name(KORVAN_TEST_EXECUTABLE)
  korvan_add_test_area(${KORVAN_TEST_EXECUTABLE})
endmacro()

function(korvan_test name)
  cmake_parse_arguments(K "UI;STANDALONE" "" "SOURCES;DEPS" ${ARGN})
  if(K_STANDALONE)
    add_executable(${name} ${K_SOURCES})
    korvan_warnings(${name})
    korvan_test_code_options(${name})
    korvan_direct_moc(${name})
    target_link_libraries(${name} PRIVATE korvan_test_support ${K_DEPS} Qt6::Test)
    if(K_UI)
      target_link_libraries(${name} PRIVATE korvan_test_support_ui)
    endif()
    korvan_executable_kind(${name} "${K_UI}" korvan_pch_test)
    add_test(NAME ${name} COMMAND ${name})
  else()
    if(KORVAN_TEST_EXECUTABLE)
      set(area ${KORVAN_TEST_EXECUTABLE})
    else()
      korvan_test_area_name(area)
      korvan_add_test_area(${area})
    endif()
    foreach(src ${K_SOURCES})
      get_filename_component(abs ${src} ABSOLUTE)
      file(READ ${abs} text)
      get_filename_component(stem ${abs} NAME_WE)
      if(text MATCHES "QTEST_[A-Z_]*MAIN")
        message(FATAL_ERROR "${abs}: register the test class with KORVAN_TEST_MAIN or KORVAN_UI_TEST_MAIN (test_main.h)")
      endif()
      if(NOT text MATCHES "\nnamespace ${stem} {\n")
        message(FATAL_ERROR "${abs}: put the test's code in 'namespace ${stem} {' after the includes, so its names stay apart from the other tests of the folder")
      endif()
    endforeach()
    target_sources(${area} PRIVATE ${K_SOURCES})
    target_link_libraries(${area} PRIVATE ${K_DEPS})
    if(K_UI)
      set_target_properties(${area} PROPERTIES KORVAN_TEST_UI ON)
    endif()
    add_test(NAME ${name} COMMAND ${area} ${name})
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# Once a folder's tests are all known: moc, the main of the executable's kind
# and the precompiled header of that kind (widgets if any test needs them).
function(korvan_finish_test_area area)
  get_target_property(ui ${area} KORVAN_TEST_UI)
  korvan_direct_moc(${area})
  if(KORVAN_TEST_UNITY_BATCH GREATER 1)
    korvan_unity(${area} ${KORVAN_TEST_UNITY_BATCH})
  endif()
  if(ui)
    target_link_libraries(${area} PRIVATE korvan_test_support_ui korvan_test_main_ui)
  else()
    target_link_libraries(${area} PRIVATE korvan_test_main_core)
  endif()
  korvan_executable_kind(${area} "${ui}" korvan_pch_test)
endfunction()

# The two mains of the folder executables, compiled once each.
function(korvan_test_mains)
  foreach(kind core ui)
    set(target korvan_test_main_${kind})
    add_library(${target} OBJECT ${PROJECT_SOURCE_DIR}/tests/support/test_main.cpp)
    set_target_properties(${target} PROPERTIES AUTOMOC OFF)
    korvan_warnings(${target})
    korvan_test_code_options(${target})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/tests/support)
    target_link_libraries(${target} PUBLIC Qt6::Test)
    if(kind STREQUAL "ui")
      target_compile_definitions(${target} PRIVATE KORVAN_TEST_MAIN_WIDGETS=1)
      target_link_libraries(${target} PUBLIC ${KORVAN_UI_QT})
    else()
      target_compile_definitions(${target} PRIVATE KORVAN_TEST_MAIN_WIDGETS=0)
      target_link_libraries(${target} PUBLIC ${KORVAN_CORE_QT})
    endif()
    korvan_reuse_pch(${target} korvan_pch_test_${kind})
  endforeach()
endfunction()

# korvan_benches(): gives every executable of the calling folder (the benches)
# the treatment of a test executable, except the optimisation: a bench keeps
# the build type's, like the code it measures, so it reuses the libraries'
# precompiled headers.
function(korvan_benches)
  get_directory_property(targets BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
      continue()
    endif()
    korvan_direct_moc(${target})
    korvan_first_in_closure(${target} ui ui)
    korvan_executable_kind(${target} "${ui}" korvan_pch)
  endforeach()
endfunction()

# korvan_trim_autogen(): once every target is known, turn AUTOMOC off where it
# would only compile an empty moc unit: the compiled resource libraries and
# executables whose .cpp sources declare no QObject.
function(korvan_trim_autogen)
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_directory_property(subdirs DIRECTORY ${dir} SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_directory_property(targets DIRECTORY ${dir} BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(automoc ${target} AUTOMOC)
      get_target_property(type ${target} TYPE)
      if(NOT automoc)
        continue()
      endif()
      if(type STREQUAL "OBJECT_LIBRARY" AND target MATCHES "_resources_[0-9]+$")
        set_target_properties(${target} PROPERTIES AUTOMOC OFF)
      elseif(type STREQUAL "EXECUTABLE")
        get_target_property(sources ${target} SOURCES)
        get_target_property(source_dir ${target} SOURCE_DIR)
        set(needs_moc OFF)
        foreach(src ${sources})
          get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${source_dir})
          if(NOT abs MATCHES "\\.cpp$" OR NOT EXISTS ${abs})
            set(needs_moc ON)
            break()
          endif()
          file(READ ${abs} text)
          if(text MATCHES "Q_OBJECT|Q_GADGET|Q_NAMESPACE|\\.moc\"")
            set(needs_moc ON)
            break()
          endif()
        endforeach()
        if(NOT needs_moc)
          set_target_properties(${target} PROPERTIES AUTOMOC OFF)
        endif()
      endif()
    endforeach()
  endwhile()
endfunction()
