#pragma once
#include "kvlib_smb.h"

namespace kivo::core::smb {
// Both hashes take a password and a raw 16-byte output; records the failure.
bool ArgsOk(const char *szPassword, const unsigned char *pOut, int cbOut);
}
