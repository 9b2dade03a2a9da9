// The benchmark's scratch directory: one folder under the temporary
// directory that holds every descriptor directory a benchmark makes, and is
// removed when the run ends; on POSIX also when it is interrupted or killed
// by a signal (scratch.cpp), on Windows when the run returns
// (scratch_windows.cpp).
#ifndef KXBENCH_SCRATCH_H
#define KXBENCH_SCRATCH_H

#include <string>

namespace kxbench {

// Makes the scratch folder, then runs body in a child process and waits for
// it; whatever way the child ends, the folder is removed before this
// returns the child's exit status (128 + N after signal N). Interrupt,
// termination and hang-up signals sent to the parent are passed on to the
// child; the waiting parent outlives them. On Windows body runs in this
// process, and the folder is removed when it returns.
int runInScratch(int (*body)(int, char**), int argc, char** argv);

// The scratch folder; empty outside runInScratch.
const std::string& scratchRoot();

}  // namespace kxbench

#endif
