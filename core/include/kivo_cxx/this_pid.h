// The calling process's id, asked of the kernel once per process: the lock
// files and the user cache ask it at every call to tell a child, which must
// not use its parent's open files, from the process that opened them.
// C++ only; not part of the C interface.
#pragma once

#include <sys/types.h>

namespace kivo {

// getpid() of the caller, known again after every fork. A child of vfork or
// posix_spawn sees its parent's until its exec, and calls nothing that asks.
pid_t ThisPid();

}  // namespace kivo
