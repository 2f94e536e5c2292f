// This process's id, without a system call. The C library no longer keeps
// it, and every export asks (a job opened by a parent must not go on in a
// forked child), so a call per command line would cost more than the
// line's work. The child of a fork learns its own id from a handler that
// runs in it before fork() returns there.
#pragma once

#include <sys/types.h>

namespace peldo {

pid_t ThisProcess();

}  // namespace peldo
