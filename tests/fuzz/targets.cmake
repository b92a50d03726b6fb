# Libraries of each fuzz target beyond velmora_<name>, shared by the libFuzzer build
# (tests/fuzz/CMakeLists.txt) and the corpus replays of the test build (tests/CMakeLists.txt).
set(FUZZ_LINK_png velmora_graphics)
# JPEG and GIF through the image loader.
set(FUZZ_LINK_images velmora_graphics)
# TrueType fonts through the font loader, with a hidden GL context for the card's limits.
set(FUZZ_LINK_ttf velmora_graphics OpenGL::GLX PkgConfig::X11)
set(FUZZ_LINK_binarytree velmora_resources velmora_logging)
# A downloaded archive extracted by the resource manager.
set(FUZZ_LINK_archive velmora_resources velmora_logging)
set(FUZZ_LINK_bitmapfont velmora_graphics)
set(FUZZ_LINK_particles velmora_graphics)
set(FUZZ_LINK_textforms velmora_lua velmora_luml)
# The CSS code is part of the HTML engine's library.
set(FUZZ_LINK_css velmora_html)
# HTML built into widgets: the web client's HTML manager and the application's UI bindings.
set(FUZZ_LINK_htmlwidgets velmora_web velmora_app)
# The web login and its traffic log belong to the web client.
set(FUZZ_LINK_login velmora_web)
# The game session's dispatcher and the sprite decoders belong to the game's library; the
# session target registers the application's Lua classes, which the application library holds.
set(FUZZ_LINK_protocolgame velmora_game velmora_app)
# Its inputs make allocations fail (tests/support/allocationfaults.h).
set(FUZZ_ALLOCATION_FAULTS protocolgame)
# A packet record played into the same session.
set(FUZZ_LINK_recordplay velmora_game velmora_app)
set(FUZZ_LINK_sprites velmora_game)
set(FUZZ_LINK_spritefile velmora_game)
# The asset catalogue's loaders are the game's.
set(FUZZ_LINK_catalog velmora_game)
# The sound catalogue's reader is the sound library's.
set(FUZZ_LINK_soundcatalog velmora_sound)
# Relay frames and the relayed session are the network library's.
set(FUZZ_LINK_relayframes velmora_net)
# The session's frame-header reader is the network library's.
set(FUZZ_LINK_frameheader velmora_net)
# Packet record files are read by the game's packet player.
set(FUZZ_LINK_records velmora_game)
# The minimap's LUMM reader and the satellite map's BMP decoder.
set(FUZZ_LINK_lumm velmora_game)
set(FUZZ_LINK_bmp velmora_game)
# The satellite map's chunk directory and files, and pictures coloured onto the minimap.
set(FUZZ_LINK_satellite velmora_game)
set(FUZZ_LINK_minimapimage velmora_game)
# Websocket frames into the web client's sockets and g_http's Lua events; the Lua bindings of
# g_http are the application's.
set(FUZZ_LINK_websocket velmora_web velmora_app)
# The clipboard's and the window's text conversions are the utility library's.
set(FUZZ_LINK_clipboard velmora_util)
# "config.ini" into the application's configuration, then applied by the game configuration;
# "/data/setup" read by the game configuration.
set(FUZZ_LINK_config velmora_game_values velmora_resources)
set(FUZZ_LINK_gamesetup velmora_game_values velmora_resources)
# Sprite sheets of the appearances catalogue are the game world's.
set(FUZZ_LINK_spritesheet velmora_game_world velmora_resources)
set(FUZZ_LINK_soundfile velmora_sound velmora_resources)
set(FUZZ_LINK_modules velmora_lua velmora_resources)
# Style and layout files into widgets, with the UI's Lua classes (the application's bindings).
set(FUZZ_LINK_uifiles velmora_app)
# The script listener is the web client's, its Lua classes the application's.
set(FUZZ_LINK_listener velmora_web velmora_app)
# The relay links and their manager are the network library's.
set(FUZZ_LINK_proxy velmora_net)
# g_http's request worker, with g_http's Lua bindings.
set(FUZZ_LINK_http velmora_web velmora_app)

# Links a program built from tests/fuzz/fuzz_<name>.cpp: velmora_<name> when there is such a
# library, and FUZZ_LINK_<name>.
function(velmora_fuzz_link program name)
  # Targets build their inputs' fixtures with the header-only writers of tests/support/.
  target_include_directories(${program} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/..)
  if(TARGET velmora_${name})
    target_link_libraries(${program} PRIVATE velmora_${name})
  endif()
  if(FUZZ_LINK_${name})
    target_link_libraries(${program} PRIVATE ${FUZZ_LINK_${name}})
  endif()
  if(name IN_LIST FUZZ_ALLOCATION_FAULTS)
    velmora_allocation_faults(${program})
    # Its inputs fail allocations anywhere: the wrappers name the callers of each (the program's
    # symbols exported) to pass over the code that cannot take it.
    target_link_options(${program} PRIVATE "LINKER:--export-dynamic")
  endif()
endfunction()

# A program whose tests or inputs make allocations fail (tests/support/allocationfaults.h): its
# operator new and new[] calls reach the wrappers first.
function(velmora_allocation_faults program)
  target_sources(${program} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../support/allocationfaults.cpp)
  target_link_options(${program} PRIVATE "LINKER:--wrap=_Znwm,--wrap=_Znam")
endfunction()

# The replay programs (replay_main.cpp) call a target through its entry points renamed after
# it: velmora_replay_entry renames those of `src` and adds the target to the list the caller's
# replay_declarations and replay_entries hold; velmora_replay_header writes that list as the
# replay_targets.h the program includes.
function(velmora_replay_entry src name)
  set_source_files_properties(${src} PROPERTIES COMPILE_DEFINITIONS
    "LLVMFuzzerTestOneInput=velmoraFuzzInput_${name};LLVMFuzzerInitialize=velmoraFuzzInitialize_${name}")
  string(APPEND replay_declarations "extern \"C\" int velmoraFuzzInput_${name}(const uint8_t*, size_t);\n")
  file(STRINGS ${src} initializes REGEX "LLVMFuzzerInitialize")
  if(initializes)
    string(APPEND replay_declarations "extern \"C\" int velmoraFuzzInitialize_${name}(int*, char***);\n")
    string(APPEND replay_entries "    {\"${name}\", &velmoraFuzzInput_${name}, &velmoraFuzzInitialize_${name}},\n")
  else()
    string(APPEND replay_entries "    {\"${name}\", &velmoraFuzzInput_${name}, nullptr},\n")
  endif()
  set(replay_declarations "${replay_declarations}" PARENT_SCOPE)
  set(replay_entries "${replay_entries}" PARENT_SCOPE)
endfunction()

function(velmora_replay_header path)
  file(CONFIGURE OUTPUT ${path} CONTENT
    "// Made by tests/fuzz/targets.cmake: the fuzz targets of a replay program.\n#pragma once\n#include <cstddef>\n#include <cstdint>\n\n${replay_declarations}\nstruct ReplayTarget\n{\n    const char* name;\n    int (*input)(const uint8_t*, size_t);\n    int (*initialize)(int*, char***);\n};\n\ninline constexpr ReplayTarget kReplayTargets[] = {\n${replay_entries}};\n")
endfunction()

# velmora_replay_batches(<out_var> <dir> <count> <sources>...): the targets' files of a replay
# program that holds many of them, joined into <count> made files in <dir> (their list in
# <out_var>): compiled one by one, every file paid again for the precompiled header's load and
# the sanitizers' copies of the same inline functions, about 100 s of compile time for some 40
# small files. A made file includes every header its targets' files include first, then each
# file inside a namespace of its own (replay_<name>) with its entry points renamed as
# velmora_replay_entry names them: its headers are then already read, and the names it keeps in
# an anonymous namespace (a `fail`, a `g_dir`) stay its own. The entry points keep their C
# names. So a target's file includes headers only at its top, outside any #if, and puts nothing
# in namespace std. The files are included as fuzz/<file> from tests/, which the program has
# among its include folders (velmora_fuzz_link), so the made files read the same in every
# checkout and the compiler cache serves them all.
function(velmora_replay_batches out_var dir count)
  set(sources ${ARGN})
  list(LENGTH sources total)
  math(EXPR per_batch "(${total} + ${count} - 1) / ${count}")
  set(batches "")
  set(index 0)
  set(start 0)
  while(start LESS total)
    math(EXPR stop "${start} + ${per_batch} - 1")
    if(stop GREATER_EQUAL total)
      math(EXPR stop "${total} - 1")
    endif()
    set(includes "")
    set(body "")
    foreach(position RANGE ${start} ${stop})
      list(GET sources ${position} src)
      get_filename_component(target ${src} NAME_WE)
      string(REGEX REPLACE "^fuzz_" "" name ${target})
      file(STRINGS ${src} lines REGEX "^#include ")
      foreach(line IN LISTS lines)
        # A header beside the targets' files, as the file itself finds it.
        if(line MATCHES "^#include \"([^\"/]+)\"$")
          set(header ${CMAKE_MATCH_1})
          if(EXISTS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${header})
            set(line "#include \"fuzz/${header}\"")
          endif()
        endif()
        if(NOT line IN_LIST includes)
          list(APPEND includes "${line}")
        endif()
      endforeach()
      string(APPEND body "\n#define LLVMFuzzerTestOneInput velmoraFuzzInput_${name}\n"
        "#define LLVMFuzzerInitialize velmoraFuzzInitialize_${name}\n"
        "namespace replay_${name} {\n#include \"fuzz/${target}.cpp\"\n}\n"
        "#undef LLVMFuzzerTestOneInput\n#undef LLVMFuzzerInitialize\n")
    endforeach()
    string(REPLACE ";" "\n" includes "${includes}")
    set(file ${dir}/replay_batch_${index}.cpp)
    file(CONFIGURE OUTPUT ${file} CONTENT
      "// Made by tests/fuzz/targets.cmake (velmora_replay_batches): fuzz targets of a replay program.\n${includes}\n${body}")
    list(APPEND batches ${file})
    math(EXPR index "${index} + 1")
    math(EXPR start "${stop} + 1")
  endwhile()
  set(${out_var} ${batches} PARENT_SCOPE)
endfunction()
