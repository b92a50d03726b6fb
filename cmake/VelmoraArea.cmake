# velmora_area(<target> [DIRS <dir>...] [LINK <libs>...])
# Makes one static library of the .cpp files directly in each <dir> (default: the current
# folder). A library is one folder, or one folder with rooms (game/): its files are exactly the
# folders'.
# A folder with no sources yet gives an interface library, so the tree always configures.
# When <target> exists already (the application, whose Lua registration lies in bindings/),
# the files and links are added to it; that library must have been made with sources.
# LINK names only libraries of lower floors (src/CMakeLists.txt lists them); the link-graph
# test fails on any circle.
function(velmora_area target)
  cmake_parse_arguments(A "" "" "DIRS;LINK" ${ARGN})
  if(NOT A_DIRS)
    set(A_DIRS ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(kept "")
  foreach(dir IN LISTS A_DIRS)
    if(NOT IS_ABSOLUTE ${dir})
      set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.cc)
    list(APPEND kept ${sources})
  endforeach()
  velmora_note_links(${target} ${A_LINK})
  # For the class-floors test: which folders' headers declare the library's classes.
  set(dirs "")
  foreach(dir IN LISTS A_DIRS)
    if(NOT IS_ABSOLUTE ${dir})
      set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
    endif()
    list(APPEND dirs ${dir})
  endforeach()
  string(REPLACE ";" "," dirs "${dirs}")
  set_property(GLOBAL APPEND PROPERTY VELMORA_AREAS "${target}>${dirs}")
  if(TARGET ${target})
    target_sources(${target} PRIVATE ${kept})
    target_link_libraries(${target} PUBLIC ${A_LINK})
  elseif(kept)
    add_library(${target} STATIC ${kept})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${A_LINK})
    velmora_fast_build(${target} LIBRARY)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${A_LINK})
  endif()
endfunction()
# A name in a LINK list that is no target would silently become "-l<name>" and fail only at link
# time; velmora_check_links() (run once everything is added) names such links of our libraries.
function(velmora_note_links target)
  foreach(lib IN LISTS ARGN)
    if(lib MATCHES "^velmora_")
      set_property(GLOBAL APPEND PROPERTY VELMORA_LINKS "${target}>${lib}")
    endif()
  endforeach()
endfunction()

function(velmora_check_links)
  get_property(links GLOBAL PROPERTY VELMORA_LINKS)
  set(unknown "")
  foreach(link IN LISTS links)
    string(REPLACE ">" ";" pair "${link}")
    list(GET pair 0 target)
    list(GET pair 1 lib)
    if(NOT TARGET ${lib})
      string(APPEND unknown "\n  ${target} links ${lib}")
    endif()
  endforeach()
  if(unknown)
    message(FATAL_ERROR "Links to libraries that do not exist (the floors are listed in src/CMakeLists.txt):${unknown}")
  endif()
endfunction()

# velmora_fast_build(<target> LIBRARY|TEST_PROGRAM)
# Compile time: every file of the target is compiled in batches of VELMORA_UNITY_BATCH files
# (VELMORA_TEST_UNITY_BATCH for a test program; a unity build), and starts from a precompiled
# header of the headers nearly every file parses (the standard library and fmt; for test
# programs GoogleTest and GoogleMock too). All libraries share one precompiled header, made by
# velmora_util; all test programs share the test one, made by velmora_test_main. Sharing needs the same compiler flags, so the makers are built like
# their users (static libraries position-independent, test objects as for an executable).
# Project headers stay out of them: an edit of one would rebuild everything.
# A file that cannot share a batch (a name in an anonymous namespace that another file of the
# target also defines, a macro left defined) gets SKIP_UNITY_BUILD_INCLUSION in the folder's
# CMakeLists.txt with the reason; a file compiled with other language flags gets
# SKIP_PRECOMPILE_HEADERS.
set(VELMORA_LIBRARY_PCH_OWNER velmora_util)
set(VELMORA_TEST_PCH_OWNER velmora_test_main)
set(VELMORA_PCH_STD_HEADERS
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdlib> <cstring> <deque>
  <functional> <limits> <map> <memory> <mutex> <optional> <set> <sstream> <string> <string_view>
  <thread> <tuple> <type_traits> <unordered_map> <utility> <variant> <vector>
  <fmt/format.h>)
set(VELMORA_PCH_TEST_HEADERS ${VELMORA_PCH_STD_HEADERS}
  <condition_variable> <filesystem> <fstream> <random> <stdexcept>
  <gtest/gtest.h> <gmock/gmock.h>)

# The sanitizer build checks the engine: its libraries are compiled with AddressSanitizer and
# UBSan. A test program's own files (and the fuzz replays') keep AddressSanitizer but leave out
# UBSan's checks, which at -O0 made them compile in twice the time (a batch of the game's tests
# 148 s with both, 80 s with AddressSanitizer alone) and check only the tests' own arithmetic;
# the program is still linked with both runtimes, so every check in the engine's code reports.
function(velmora_test_sanitizers target)
  if(NOT VELMORA_SANITIZE)
    return()
  endif()
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(NOT options)
    set(options)
  endif()
  list(REMOVE_ITEM options -fsanitize=address,undefined -fno-sanitize-recover=undefined)
  list(APPEND options -fsanitize=address)
  set_target_properties(${target} PROPERTIES COMPILE_OPTIONS "${options}")
endfunction()

function(velmora_fast_build target kind)
  if(kind STREQUAL "TEST_PROGRAM")
    velmora_test_sanitizers(${target})
  endif()
  if(VELMORA_UNITY)
    if(kind STREQUAL "TEST_PROGRAM")
      set(batch ${VELMORA_TEST_UNITY_BATCH})
    else()
      set(batch ${VELMORA_UNITY_BATCH})
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
    # In a batch only the batch's own file is the "main file", so GCC takes a class that uses a
    # type of a .cpp file's anonymous namespace (a test fixture and its TEST classes) for a
    # header's mistake.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  if(NOT VELMORA_PCH)
    return()
  endif()
  if(kind STREQUAL "LIBRARY")
    set(owner ${VELMORA_LIBRARY_PCH_OWNER})
    set(headers ${VELMORA_PCH_STD_HEADERS})
  else()
    set(owner ${VELMORA_TEST_PCH_OWNER})
    set(headers ${VELMORA_PCH_TEST_HEADERS})
  endif()
  if(target STREQUAL owner)
    target_precompile_headers(${target} PRIVATE ${headers})
  else()
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endif()
endfunction()
