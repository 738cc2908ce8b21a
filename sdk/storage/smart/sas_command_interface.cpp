#include "kivo_smart.h"

// No request format for SAS disks on this system: every command fails.
extern "C" int sas_command_interface(int fd, int command, char *pBuf)
{
    return -1;
}
