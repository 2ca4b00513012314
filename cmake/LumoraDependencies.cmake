# Third-party packages, all from Debian (scripts/setup installs them).

find_package(Threads REQUIRED)
find_package(Protobuf REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
# libcurl's headers alone: the program opens the library at its first
# transfer (network/curl_library.h), not at start-up.
add_library(lumora_curl_headers INTERFACE)
target_include_directories(lumora_curl_headers SYSTEM INTERFACE ${CURL_INCLUDE_DIRS})
find_package(GTest REQUIRED)
find_package(benchmark QUIET)
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Svg Test)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBEVENT REQUIRED IMPORTED_TARGET libevent libevent_pthreads)
pkg_check_modules(NGHTTP2 REQUIRED IMPORTED_TARGET libnghttp2)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)

find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h REQUIRED)
add_library(lumora_rapidjson INTERFACE)
target_include_directories(lumora_rapidjson SYSTEM INTERFACE ${RAPIDJSON_INCLUDE_DIR})
target_compile_definitions(lumora_rapidjson INTERFACE RAPIDJSON_HAS_STDSTRING=1)

# Codecs of the loopback media engine.
pkg_check_modules(OPUS REQUIRED IMPORTED_TARGET opus)
pkg_check_modules(VPX REQUIRED IMPORTED_TARGET vpx)
