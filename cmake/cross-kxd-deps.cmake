# The libraries of kxd.exe in the cross build, from Debian's packages as on
# Linux: yaml-cpp compiled for the target from Debian's source package
# (unpacked by scripts/setup.sh), CLI11 and nlohmann-json as the header-only
# packages install them. Their targets carry the names find_package gives.
file(GLOB _kx_yaml_cpp_found
     ${PROJECT_SOURCE_DIR}/build-cross-deps/yaml-cpp-*/CMakeLists.txt)
list(SORT _kx_yaml_cpp_found)
list(POP_BACK _kx_yaml_cpp_found _kx_yaml_cpp_list)
if(_kx_yaml_cpp_list)
  get_filename_component(_kx_yaml_cpp_default ${_kx_yaml_cpp_list} DIRECTORY)
endif()
set(KXDLL_YAML_CPP_SOURCE_DIR "${_kx_yaml_cpp_default}" CACHE PATH
    "yaml-cpp sources for cross builds (Debian's source package; scripts/setup.sh fetches it)")
# A tree configured before the sources were fetched finds them now.
if(NOT EXISTS "${KXDLL_YAML_CPP_SOURCE_DIR}/CMakeLists.txt" AND _kx_yaml_cpp_default)
  set(KXDLL_YAML_CPP_SOURCE_DIR "${_kx_yaml_cpp_default}" CACHE PATH "" FORCE)
endif()
if(NOT EXISTS "${KXDLL_YAML_CPP_SOURCE_DIR}/CMakeLists.txt")
  message(FATAL_ERROR "kxd.exe needs yaml-cpp's sources: run scripts/setup.sh, which unpacks "
                      "Debian's source package into build-cross-deps/, or set "
                      "KXDLL_YAML_CPP_SOURCE_DIR (or configure with -DKXDLL_BUILD_TOOLS=OFF)")
endif()

set(YAML_CPP_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(YAML_CPP_BUILD_TOOLS OFF CACHE BOOL "" FORCE)
set(YAML_CPP_BUILD_CONTRIB OFF CACHE BOOL "" FORCE)
set(YAML_CPP_INSTALL OFF CACHE BOOL "" FORCE)
set(YAML_BUILD_SHARED_LIBS OFF CACHE BOOL "" FORCE)
add_subdirectory(${KXDLL_YAML_CPP_SOURCE_DIR} ${CMAKE_BINARY_DIR}/yaml-cpp EXCLUDE_FROM_ALL)
# Third-party code: our -Werror is not its bar.
target_compile_options(yaml-cpp PRIVATE -Wno-error)

# Header-only packages: their directories alone, never all of /usr/include,
# whose C library headers are the build machine's, not the target's.
set(_kx_headers ${CMAKE_BINARY_DIR}/cross-headers)
foreach(_kx_dir CLI nlohmann)
  if(NOT EXISTS /usr/include/${_kx_dir})
    message(FATAL_ERROR "/usr/include/${_kx_dir} is missing: run scripts/setup.sh")
  endif()
  file(MAKE_DIRECTORY ${_kx_headers})
  file(CREATE_LINK /usr/include/${_kx_dir} ${_kx_headers}/${_kx_dir} SYMBOLIC)
endforeach()
add_library(kxd_cli11 INTERFACE)
target_include_directories(kxd_cli11 SYSTEM INTERFACE ${_kx_headers})
add_library(CLI11::CLI11 ALIAS kxd_cli11)
add_library(kxd_nlohmann_json INTERFACE)
target_include_directories(kxd_nlohmann_json SYSTEM INTERFACE ${_kx_headers})
add_library(nlohmann_json::nlohmann_json ALIAS kxd_nlohmann_json)
