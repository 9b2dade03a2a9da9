// kxd serve's device line is the line module's (tools/line): these names
// keep the server's code short. The writer thread there opens, reopens and
// writes the line; the server shows its state and what it reports.
#ifndef KXD_SERVE_LINE_H
#define KXD_SERVE_LINE_H

#include "line/line.h"
#include "line/line_address.h"
#include "line/serial_settings.h"

namespace kxd::serve {

using Line = kxline::Line;
using LineTarget = kxline::LineAddress;
using kxline::LineState;
using kxline::lineStateName;
using kxline::parseLineAddress;
using kxline::SerialOverride;

}  // namespace kxd::serve

#endif
