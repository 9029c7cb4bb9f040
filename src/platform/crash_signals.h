// The fatal-signal side of the crash hook. SIGSEGV, SIGBUS, SIGFPE, SIGILL
// and SIGABRT run a handler on the thread's alternate stack (so a stack
// overflow is caught too) that writes one crash summary file using only
// async-signal-safe calls: the paths and texts are prepared at install, the
// JSON is formatted by hand into a static buffer, then written to a
// temporary file, flushed, renamed and the directory flushed. The previous
// handler or the default action then runs, so the process still dies by the
// signal.
#pragma once

#include <string>

#include "platform/fs.h"

namespace tav::platform {

struct CrashFileSpec {
  Path path;  // the summary file; its directory is created if needed
  std::string app_version;
  std::string platform;
  std::string source;  // the crash tag
};

// Once per process, from the main thread; also gives the calling thread its
// alternate stack. The location written is the executable's name and the
// offset of the faulting instruction from the executable's load address.
void install_crash_signals(const CrashFileSpec& spec);

// Another path has written the summary of the failure under way (an
// uncaught exception about to abort): the signal handler leaves it alone.
void crash_summary_written();

}  // namespace tav::platform
