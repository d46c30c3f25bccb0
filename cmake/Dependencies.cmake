find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(GTest REQUIRED)
find_package(Boost REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(benchmark QUIET)
pkg_check_modules(LIBUV REQUIRED IMPORTED_TARGET libuv)
# Downloaded sounds: sampled formats and tracker modules.
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(OPENMPT REQUIRED IMPORTED_TARGET libopenmpt)
# Bullet's single-precision build ("bullet", not "bullet-float64"); Debian's
# BulletConfig.cmake carries relative paths, so pkg-config it is.
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)

# Node 18's embedder library: Debian's own when installed, otherwise the copy
# that scripts/install-deps.sh unpacked into .deps/node. Never Node 20's
# headers under /usr/include/node: another V8, another ABI.
set(VESKO_NODE_ROOT "" CACHE PATH "Root holding usr/include/node and usr/lib/*/libnode.so.108")
if(NOT VESKO_NODE_ROOT)
  if(EXISTS "${CMAKE_SOURCE_DIR}/.deps/node/usr/include/node/node.h")
    set(VESKO_NODE_ROOT "${CMAKE_SOURCE_DIR}/.deps/node")
  else()
    set(VESKO_NODE_ROOT "/")
  endif()
endif()
file(GLOB VESKO_LIBNODE "${VESKO_NODE_ROOT}/usr/lib/*/libnode.so.108")
if(NOT VESKO_LIBNODE)
  message(FATAL_ERROR "libnode.so.108 not found under ${VESKO_NODE_ROOT}; run scripts/install-deps.sh")
endif()
file(STRINGS "${VESKO_NODE_ROOT}/usr/include/node/node_version.h" _node_major REGEX "define NODE_MAJOR_VERSION 18")
if(NOT _node_major)
  message(FATAL_ERROR "${VESKO_NODE_ROOT}/usr/include/node is not Node 18")
endif()
get_filename_component(VESKO_LIBNODE_DIR "${VESKO_LIBNODE}" DIRECTORY)
add_library(vesko_libnode SHARED IMPORTED GLOBAL)
set_target_properties(vesko_libnode PROPERTIES
  IMPORTED_LOCATION "${VESKO_LIBNODE}"
  IMPORTED_NO_SONAME FALSE)
# SYSTEM keeps V8's own warnings out of our -Werror build.
target_include_directories(vesko_libnode SYSTEM INTERFACE "${VESKO_NODE_ROOT}/usr/include/node")

set(CMAKE_BUILD_RPATH "${VESKO_LIBNODE_DIR}")
set(CMAKE_INSTALL_RPATH "${VESKO_LIBNODE_DIR}")

# Adds a GoogleTest executable and registers its tests with CTest.
function(vesko_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
