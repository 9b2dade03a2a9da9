# Google Benchmark for the cross build's kxdll_bench: Debian packages it for
# the build machine only, so its Debian source package (unpacked by
# scripts/setup.sh into build-cross-deps/, as yaml-cpp's) is compiled by the
# cross build itself, with the same compiler and flags as the DLL.
file(GLOB _kx_benchmark_found
     ${PROJECT_SOURCE_DIR}/build-cross-deps/benchmark-*/CMakeLists.txt)
list(SORT _kx_benchmark_found)
list(POP_BACK _kx_benchmark_found _kx_benchmark_list)
if(_kx_benchmark_list)
  get_filename_component(_kx_benchmark_default ${_kx_benchmark_list} DIRECTORY)
endif()
set(KXDLL_BENCHMARK_SOURCE_DIR "${_kx_benchmark_default}" CACHE PATH
    "Google Benchmark sources for cross builds (Debian's source package; scripts/setup.sh fetches it)")
if(NOT EXISTS "${KXDLL_BENCHMARK_SOURCE_DIR}/CMakeLists.txt" AND _kx_benchmark_default)
  set(KXDLL_BENCHMARK_SOURCE_DIR "${_kx_benchmark_default}" CACHE PATH "" FORCE)
endif()
if(NOT EXISTS "${KXDLL_BENCHMARK_SOURCE_DIR}/CMakeLists.txt")
  message(FATAL_ERROR "the cross kxdll_bench needs Google Benchmark's sources: run "
                      "scripts/setup.sh, which unpacks Debian's source package into "
                      "build-cross-deps/, or set KXDLL_BENCHMARK_SOURCE_DIR")
endif()

set(BENCHMARK_ENABLE_TESTING OFF CACHE BOOL "" FORCE)
set(BENCHMARK_ENABLE_GTEST_TESTS OFF CACHE BOOL "" FORCE)
set(BENCHMARK_ENABLE_INSTALL OFF CACHE BOOL "" FORCE)
set(BENCHMARK_INSTALL_DOCS OFF CACHE BOOL "" FORCE)
set(BENCHMARK_ENABLE_WERROR OFF CACHE BOOL "" FORCE)
set(BENCHMARK_ENABLE_LTO OFF CACHE BOOL "" FORCE)
set(BENCHMARK_DOWNLOAD_DEPENDENCIES OFF CACHE BOOL "" FORCE)
add_subdirectory(${KXDLL_BENCHMARK_SOURCE_DIR} ${CMAKE_BINARY_DIR}/benchmark EXCLUDE_FROM_ALL)
# Third-party code: our -Werror is not its bar.
target_compile_options(benchmark PRIVATE -Wno-error)
