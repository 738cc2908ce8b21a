#include <string>

#include "internal.h"
#include "kivo_cxx/file_rewrite.h"
#include "kivo_net.h"
#include "kvlib_error.h"

extern "C" int KIVONetDnsSet(const char *szDNS)
{
    if (!checkDNSIp(szDNS)) {
        KVLIBCErrInvalidArgument("FALSE != checkDNSIp(szDNS)", __FILE_NAME__, __LINE__);
        return -1;
    }
    // The staging file is replaced whole; the update copies it once.
    if (kivo::ReplaceFileContents(kivo::dns::kStatic, std::string("nameserver\t") + szDNS + "\n") != 0)
        return -1;
    return KIVONetDnsModeSet("static");
}
