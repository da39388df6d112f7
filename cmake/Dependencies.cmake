# Every dependency comes from Debian's archive; `./dev` installs them.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(fmt 9 REQUIRED)
find_package(yaml-cpp 0.7 REQUIRED)
find_package(CURL REQUIRED)
find_package(LibArchive REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
# Full Unicode lower-casing for the user-data name rules and list orders.
find_package(ICU REQUIRED COMPONENTS uc)

# Standalone Asio ships no CMake package.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(asio INTERFACE)
target_include_directories(asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
# Asio decides on aligned allocation from a libstdc++ macro that is only
# set once a standard header has been included: translation units that
# include asio.hpp first would free with operator delete what others
# allocated with aligned_alloc. One answer for every unit.
target_compile_definitions(asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED
  ASIO_HAS_STD_ALIGNED_ALLOC=1)
# g++ 12 follows a coroutine frame's allocation through Asio's recycling
# allocator (aligned_alloc) and its release through the frame's own
# operator delete (which ends in free) and reports a mismatch that is not
# there.
target_compile_options(asio INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-mismatched-new-delete>)
target_link_libraries(asio INTERFACE Threads::Threads)

if(MOSSBELL_BUILD_SHELL)
  pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)
endif()

# The web engine's version, which the core library reports as the installed
# engine; it cannot ask the engine itself without linking it.
pkg_check_modules(MOSSBELL_WEBKIT_PROBE QUIET webkit2gtk-4.1)
