// kxd check as a library: the findings for one descriptor in memory, for a
// source or binary file, and for a whole descriptor directory, which adds
// the model names that more than one of its files claims.
#ifndef KXD_CHECK_CHECK_H
#define KXD_CHECK_CHECK_H

#include <string>
#include <vector>

#include "check/finding.h"
#include "check/subject.h"

namespace kxd {

// Every check of the table over one subject.
void checkSubject(const Subject& s, Findings& out);

// Source text (a failure to compile becomes an error finding).
void checkSourceText(const std::string& text, const ParseContext& ctx, Findings& out);

// True for names that kxd reads as sources (.yaml, .yml).
bool isSourceName(const std::string& path);

// A source or a binary, by its name. Throws std::runtime_error when the
// file cannot be read.
void checkFile(const std::string& path, Findings& out);

// The descriptor files (.kxd in any letter case) and sources of dir, in
// byte order of their names, and the model names that two files claim.
// Returns the files checked. Throws std::runtime_error when dir cannot be
// listed.
std::vector<std::string> checkDirectory(const std::string& dir, Findings& out);

}  // namespace kxd

#endif
