# Libraries of each fuzz target beyond velmora_<name>, shared by the libFuzzer build
# (tests/fuzz/CMakeLists.txt) and the corpus replays of the test build (tests/CMakeLists.txt).
set(FUZZ_LINK_png velmora_graphics)
set(FUZZ_LINK_binarytree velmora_resources velmora_logging)
set(FUZZ_LINK_bitmapfont velmora_graphics)
set(FUZZ_LINK_textforms velmora_lua velmora_luml)
