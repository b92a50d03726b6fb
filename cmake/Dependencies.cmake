# Imported targets for every system library the engine links, all from Debian packages
# (scripts/install-deps.sh installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(absl REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
find_package(Protobuf REQUIRED)

pkg_check_modules(LUAJIT REQUIRED IMPORTED_TARGET luajit)
pkg_check_modules(PHYSFS REQUIRED IMPORTED_TARGET physfs)
pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET liblzma)
pkg_check_modules(ARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(GLEW REQUIRED IMPORTED_TARGET glew)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
# The encoder only makes the sound tests' fixtures.
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
# The brotli decoder decodes g_http's answers; the encoder only makes the web tests' compressed
# answers.
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(INIH REQUIRED IMPORTED_TARGET inih)
pkg_check_modules(QRCODEGEN REQUIRED IMPORTED_TARGET qrcodegencpp)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(XCURSOR REQUIRED IMPORTED_TARGET xcursor)
pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)

# Header-only libraries.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
find_path(STB_INCLUDE_DIR stb_image.h PATHS /usr/include/stb REQUIRED)
find_path(UTFCPP_INCLUDE_DIR utf8.h PATHS /usr/include/utf8cpp REQUIRED)

add_library(velmora_asio INTERFACE)
target_include_directories(velmora_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
# Not ASIO_NO_DEPRECATED: the websocket library uses asio's older names, and every file must see
# one asio.
target_compile_definitions(velmora_asio INTERFACE ASIO_STANDALONE)
target_link_libraries(velmora_asio INTERFACE Threads::Threads)

add_library(velmora_httplib INTERFACE)
# Debian's header only declares: the library's own build flags come with it (pkg-config).
target_include_directories(velmora_httplib SYSTEM INTERFACE ${HTTPLIB_INCLUDE_DIR})
target_link_libraries(velmora_httplib INTERFACE PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB
  Threads::Threads)

find_path(WEBSOCKETPP_INCLUDE_DIR websocketpp/client.hpp REQUIRED)
add_library(velmora_websocketpp INTERFACE)
target_include_directories(velmora_websocketpp SYSTEM INTERFACE ${WEBSOCKETPP_INCLUDE_DIR})
target_link_libraries(velmora_websocketpp INTERFACE velmora_asio OpenSSL::SSL OpenSSL::Crypto)

add_library(velmora_stb INTERFACE)
target_include_directories(velmora_stb SYSTEM INTERFACE ${STB_INCLUDE_DIR})

add_library(velmora_utfcpp INTERFACE)
target_include_directories(velmora_utfcpp SYSTEM INTERFACE ${UTFCPP_INCLUDE_DIR})
