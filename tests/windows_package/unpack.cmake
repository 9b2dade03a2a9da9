# cmake -DZIP=... -DDIR=... -P unpack.cmake: DIR emptied, then ZIP unpacked
# into it.
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
file(ARCHIVE_EXTRACT INPUT ${ZIP} DESTINATION ${DIR})
