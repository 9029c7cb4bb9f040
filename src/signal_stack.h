// An alternate signal stack for the calling thread, so that a fatal signal
// (a stack overflow among them) can still run its handler. Each thread that
// runs commands calls it once at its start; the stack is released when the
// thread ends.
#pragma once

namespace tav {

void ensure_signal_stack();

}  // namespace tav
