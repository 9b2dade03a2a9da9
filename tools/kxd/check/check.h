// kxd check as a library: the findings for one descriptor in memory, for a
// source or binary file, and for a whole descriptor directory, which adds
// the model names that more than one of its files claims.
#ifndef KXD_CHECK_CHECK_H
#define KXD_CHECK_CHECK_H

#include <string>
#include <vector>

#include "check/finding.h"
#include "check/subject.h"
#include "check/summary.h"

namespace kxd {

// Every check of the table over one subject.
void checkSubject(const Subject& s, Findings& out);

// Source text (a failure to compile becomes an error finding). Each
// function that takes models appends the summary of every model it checked
// when models is not null.
void checkSourceText(const std::string& text, const ParseContext& ctx, Findings& out,
                     std::vector<ModelSummary>* models = nullptr);

// True for names that kxd reads as sources (.yaml, .yml).
bool isSourceName(const std::string& path);

// A source or a binary, by its name. Throws std::runtime_error when the
// file cannot be read (also when it is no regular file).
void checkFile(const std::string& path, Findings& out, std::vector<ModelSummary>* models = nullptr);

// The descriptor files (.kxd in any letter case) and sources of dir, in
// byte order of their names, and the model names that two files claim.
// Returns the files checked. Throws std::runtime_error, with a message that
// says why, when the library could not list dir: it does not exist, is no
// directory, cannot be read, or its path is too long.
std::vector<std::string> checkDirectory(const std::string& dir, Findings& out,
                                        std::vector<ModelSummary>* models = nullptr);

}  // namespace kxd

#endif
