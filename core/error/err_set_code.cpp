/*
 * Records a bare error code, clearing the file and line stored with the previous one.
 */
#include "internal.h"

extern "C" void KVLIBCErrSetCode(int code)
{
    KVLIBCErrSet(code, nullptr, 0);
}
