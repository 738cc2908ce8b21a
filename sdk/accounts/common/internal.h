// What the account cache and the account change share.
#pragma once

#include <string_view>
#include <sys/types.h>

namespace kivo::accounts {

// The pid of "<pid>.XXXXXX", the end of a temporary name its maker tagged
// with its pid, or 0 when rest is not of that form.
pid_t TaggedPidOf(std::string_view rest);

}  // namespace kivo::accounts
