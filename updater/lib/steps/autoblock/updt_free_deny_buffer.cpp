/*
 * Releases with free() the malloc() copy that UPDTReadDenyFile hands out.
 */
#include "steps/autoblock/deny_list.h"

#include <cstdlib>

extern "C" void UPDTFreeDenyBuffer(char* pBuf)
{
    std::free(pBuf);
}
