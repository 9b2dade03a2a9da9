# cmake -DKXD_EXE=... -DDIR=... -DRUN="env|...|wine" -P compile-descriptors.cmake:
# compiles every DIR/NAME.yaml into DIR/NAME.kxd with kxd.exe, run by the
# words of RUN ('|' between them; none on Windows itself), from DIR, so that
# the icon paths a source names lead where they should.
string(REPLACE "|" ";" RUN "${RUN}")
file(GLOB sources RELATIVE ${DIR} ${DIR}/*.yaml)
foreach(src ${sources})
  get_filename_component(stem ${src} NAME_WE)
  execute_process(COMMAND ${RUN} ${KXD_EXE} compile ${src} -o ${stem}.kxd
    WORKING_DIRECTORY ${DIR} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "kxd.exe compile ${src} failed (${rc})")
  endif()
endforeach()
