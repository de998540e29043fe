# Settings every target of the project shares: language level, warnings, the include
# root, and the sanitizers when asked for. Applied per target, never directory-wide.

find_program(RELAYSTRIP_CCACHE ccache)
if(RELAYSTRIP_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${RELAYSTRIP_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${RELAYSTRIP_CCACHE})
endif()

function(relaystrip_target_defaults target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(RELAYSTRIP_SANITIZE)
    target_compile_options(${target} PUBLIC -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
  if(RELAYSTRIP_TSAN)
    target_compile_options(${target} PUBLIC -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PUBLIC -fsanitize=thread)
  endif()
endfunction()

# A core folder's library: relaystrip_core_library(NAME folder SOURCES ... LIBS ...)
function(relaystrip_core_library)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    return()  # a folder whose first sources are still to come
  endif()
  # Folders still without sources have no target yet; link what exists.
  set(libs_present "")
  foreach(lib IN LISTS ARG_LIBS)
    if(lib MATCHES "^relaystrip::" AND NOT TARGET ${lib})
      continue()
    endif()
    list(APPEND libs_present ${lib})
  endforeach()
  set(ARG_LIBS ${libs_present})
  add_library(rs_${ARG_NAME} STATIC ${ARG_SOURCES})
  add_library(relaystrip::${ARG_NAME} ALIAS rs_${ARG_NAME})
  relaystrip_target_defaults(rs_${ARG_NAME})
  set_target_properties(rs_${ARG_NAME} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(rs_${ARG_NAME} PUBLIC ${ARG_LIBS})
  # The core stays Qt-free: a stray Qt include must fail to build.
  get_target_property(libs rs_${ARG_NAME} LINK_LIBRARIES)
  foreach(lib IN LISTS libs)
    if(lib MATCHES "^Qt")
      message(FATAL_ERROR "core library ${ARG_NAME} must not link ${lib}")
    endif()
  endforeach()
endfunction()

# One GoogleTest binary: relaystrip_add_test(NAME x SOURCES ... LIBS ... [LABELS ...])
# Each binary is one CTest test; every test runs with hives and folders of its own
# (tests/support sets them up), so binaries may run in parallel.
function(relaystrip_add_test)
  cmake_parse_arguments(ARG "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  relaystrip_target_defaults(${ARG_NAME})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} relaystrip_test_support GTest::gtest GTest::gmock)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME} --gtest_brief=1)
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "RELAYSTRIP_SOURCE_DIR=${PROJECT_SOURCE_DIR};RELAYSTRIP_BINARY_DIR=${PROJECT_BINARY_DIR};QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1;TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp")
  if(ARG_LABELS)
    set_tests_properties(${ARG_NAME} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# The fuzz build needs clang's libFuzzer. Every target of it is built with the
# sanitizers too: a fuzzer over code without them finds crashes only, not the
# overruns that do not crash.
if(RELAYSTRIP_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "RELAYSTRIP_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  if(RELAYSTRIP_TSAN)
    message(FATAL_ERROR "RELAYSTRIP_FUZZ and RELAYSTRIP_TSAN cannot be combined: build them in separate folders")
  endif()
  set(RELAYSTRIP_SANITIZE ON)
endif()

# Gives a library that a fuzzer links, and the project libraries it links in turn,
# libFuzzer's coverage instrumentation, so that the fuzzer is guided by the branches of
# the code under test and not only by those of its entry file. Libraries from outside
# the project stay as they are; each library is instrumented once, whichever fuzzer
# reaches it first.
function(relaystrip_fuzz_instrument target)
  if(NOT TARGET ${target})
    return()  # a link flag, a generator expression or a plain system library
  endif()
  get_target_property(aliased ${target} ALIASED_TARGET)
  if(aliased)
    set(target ${aliased})
  endif()
  get_target_property(imported ${target} IMPORTED)
  get_target_property(type ${target} TYPE)
  if(imported OR NOT type MATCHES "^(STATIC|SHARED|OBJECT)_LIBRARY$")
    return()
  endif()
  get_property(instrumented GLOBAL PROPERTY RELAYSTRIP_FUZZ_INSTRUMENTED)
  if(target IN_LIST instrumented)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY RELAYSTRIP_FUZZ_INSTRUMENTED ${target})
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  get_target_property(links ${target} LINK_LIBRARIES)
  if(links)
    foreach(lib IN LISTS links)
      relaystrip_fuzz_instrument(${lib})
    endforeach()
  endif()
endfunction()

# A libFuzzer target: relaystrip_add_fuzzer(NAME x SOURCES ... LIBS ...). The same
# entry point is replayed over the committed corpus by the tests, see
# tests/support/corpus_replay.h. The libraries in LIBS are the code under test and
# are instrumented for coverage with everything of the project they link.
function(relaystrip_add_fuzzer)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  relaystrip_target_defaults(${ARG_NAME})
  target_compile_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS})
  foreach(lib IN LISTS ARG_LIBS)
    relaystrip_fuzz_instrument(${lib})
  endforeach()
endfunction()

# The Qt side of a folder (its files named qt_*.cpp: dialogs, widgets, models), one
# static library relaystrip_<name>_ui that the plugin links beside the Qt-free core:
# relaystrip_qt_library(NAME folder [GLOB pattern] LIBS ...). A folder whose Qt files
# are still to come has no such target yet.
function(relaystrip_qt_library)
  cmake_parse_arguments(ARG "" "NAME;GLOB" "LIBS" ${ARGN})
  if(NOT RELAYSTRIP_BUILD_GUI)
    return()
  endif()
  if(NOT ARG_GLOB)
    set(ARG_GLOB "qt_*.cpp")
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_GLOB})
  if(NOT sources)
    return()
  endif()
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  add_library(relaystrip_${ARG_NAME}_ui STATIC ${sources})
  add_library(relaystrip::${ARG_NAME}_ui ALIAS relaystrip_${ARG_NAME}_ui)
  relaystrip_target_defaults(relaystrip_${ARG_NAME}_ui)
  set_target_properties(relaystrip_${ARG_NAME}_ui PROPERTIES AUTOMOC ON POSITION_INDEPENDENT_CODE ON)
  target_compile_definitions(relaystrip_${ARG_NAME}_ui PUBLIC QT_NO_CAST_FROM_ASCII QT_NO_URL_CAST_FROM_STRING)
  target_link_libraries(relaystrip_${ARG_NAME}_ui PUBLIC relaystrip_core relaystrip::ui_qt Qt6::Widgets ${ARG_LIBS})
endfunction()

# A plugin module's registrar script (resources/<file>.rgs) compiled into it as the text
# `<namespace>::kRegistrarScriptText`: relaystrip_registrar_script(VAR RGS file NAMESPACE ns)
# sets VAR to the generated source; the build configures again when the script changes.
set(RELAYSTRIP_REGISTRAR_SCRIPT_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/registrar_script.cpp.in)
function(relaystrip_registrar_script var)
  cmake_parse_arguments(ARG "" "RGS;NAMESPACE" "" ${ARGN})
  set(rgs ${PROJECT_SOURCE_DIR}/resources/${ARG_RGS})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${rgs})
  file(READ ${rgs} RGS_TEXT)
  set(RGS_FILE_NAME ${ARG_RGS})
  set(RGS_NAMESPACE ${ARG_NAMESPACE})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/registrar_script.cpp)
  configure_file(${RELAYSTRIP_REGISTRAR_SCRIPT_TEMPLATE} ${out} @ONLY)
  set(${var} ${out} PARENT_SCOPE)
endfunction()

# A plugin module (lib<OUTPUT>.so in bin/plugins) that exports only the four entry points:
# relaystrip_plugin_module(NAME target OUTPUT name SOURCES ... LIBS ...).
# Hidden symbols and --exclude-libs keep the static libraries' symbols inside the module;
# -fno-gnu-unique keeps its inline statics out of the process-wide unique symbol table,
# where such a symbol would pin the module so that dlclose could not unload it.
function(relaystrip_plugin_module)
  cmake_parse_arguments(ARG "" "NAME;OUTPUT" "SOURCES;LIBS" ${ARGN})
  add_library(${ARG_NAME} MODULE ${ARG_SOURCES})
  relaystrip_target_defaults(${ARG_NAME})
  target_compile_options(${ARG_NAME} PRIVATE -fvisibility=hidden -fno-gnu-unique)
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS})
  target_link_options(${ARG_NAME} PRIVATE -Wl,--exclude-libs,ALL)
  set_target_properties(${ARG_NAME} PROPERTIES
    OUTPUT_NAME ${ARG_OUTPUT}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/plugins)
endfunction()
