# Every third-party library comes from a Debian package (scripts/install-deps).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(LUAJIT REQUIRED IMPORTED_TARGET luajit)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
pkg_check_modules(LIBCURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
# The runner's desktop window (--window).
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
# PCRE2 for the patterns std::regex cannot read (named groups).
pkg_check_modules(LIBPCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
# Glyphs of TTF/OTF fonts; the default font comes from fonts-dejavu-core.
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
# it on a sound device when there is one.
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
# Video: FFmpeg opens, decodes and converts the frames of video files.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(pugixml REQUIRED)
find_package(box2d REQUIRED)
find_package(CLI11 REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
# libprotobuf and its compiler library: the packer compiles .proto files with them, tests and
# benchmarks check our protocol modules against them.
find_package(Protobuf REQUIRED)
find_package(httplib CONFIG QUIET)
if(NOT TARGET httplib::httplib)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  add_library(httplib::httplib ALIAS PkgConfig::HTTPLIB)
endif()

# Asio is header-only (Debian libasio-dev), used without Boost.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(corvanta_asio INTERFACE)
target_include_directories(corvanta_asio INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(corvanta_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(corvanta_asio INTERFACE Threads::Threads)

# The Lua C modules are the Debian builds for Lua 5.1, linked statically into the host.
# LuaJIT is ABI-compatible with them; their pkg-config files would pull in liblua5.1, so the
# archives are found by name instead.
add_library(corvanta_lua_modules INTERFACE)
foreach(mod lpeg cjson socket mime bitop)
  find_library(LUA_MOD_${mod} NAMES liblua5.1-${mod}.a REQUIRED)
  target_link_libraries(corvanta_lua_modules INTERFACE ${LUA_MOD_${mod}})
endforeach()
target_include_directories(corvanta_lua_modules INTERFACE /usr/include/lua5.1)
