#include <string>

#include "kivo_firewall.h"
#include "kvlib_exec.h"
#include "steps/web/internal.h"

namespace kivo::updt::web {

bool RenameFirewallService(const char* szOld, const char* szNew)
{
    // An id is bounded by anything that cannot be part of one; the second
    // pass takes the ids whose leading separator the first one consumed.
    const std::string edge = "[^A-Za-z0-9_.-]";
    const std::string expr = "s/\\(^\\|" + edge + "\\)" + szOld + "\\(" + edge + "\\|$\\)/\\1" + szNew + "\\2/g";
    const char* argv[] = {"/bin/busybox", "find", SZD_FIREWALL, "-type", "f", "-exec", "sed", "-i", "-e",
                          expr.c_str(), "-e", expr.c_str(), "{}", ";", nullptr};
    return KVLIBCExecv("/bin/busybox", const_cast<char* const*>(argv), 1) == 0;
}

}  // namespace kivo::updt::web
