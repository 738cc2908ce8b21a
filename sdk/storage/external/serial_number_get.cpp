/*
 * Exposes SerialNumberRead with C linkage, its first argument fixed at 0.
 */
#include "internal.h"

extern "C" int KIVOSerialNumberGet(char *szSerial, int cbSize)
{
    return kivo::storage::SerialNumberRead(0, szSerial, cbSize);
}
