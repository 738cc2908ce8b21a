/*
 * Reads the custom serial number, which is selector 1 of SerialNumberRead.
 */
#include "internal.h"

extern "C" int KIVOCustomSerialNumberGet(char *szSerial, int cbSize)
{
    return kivo::storage::SerialNumberRead(1, szSerial, cbSize);
}
