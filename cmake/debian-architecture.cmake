# kxdll_debian_architecture(VAR): Debian's name of the architecture the
# build is for (amd64, arm64, armhf, ...), from the compiler's multiarch
# tuple (CMAKE_LIBRARY_ARCHITECTURE: x86_64-linux-gnu, arm-linux-gnueabihf),
# so that a cross build names its target, not this machine.
function(kxdll_debian_architecture var)
  set(tuple ${CMAKE_LIBRARY_ARCHITECTURE})
  if(NOT tuple)
    execute_process(COMMAND ${CMAKE_C_COMPILER} -dumpmachine OUTPUT_VARIABLE tuple
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  execute_process(COMMAND dpkg-architecture -t${tuple} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT arch)
    message(FATAL_ERROR "dpkg-architecture names no Debian architecture for ${tuple}")
  endif()
  set(${var} ${arch} PARENT_SCOPE)
endfunction()
