// The name-service lookups the user module's NSS operations share.
#pragma once

#include <pwd.h>
#include <shadow.h>
#include <vector>

#include "kivo_user.h"

namespace kivo::user {

// getpwnam_r (szName) or getpwuid_r with a buffer doubled from 4096 bytes up
// to 256 MiB. 0, or -1 with 0x1D00 (no entry), 0x2A00 or 0x0200.
int GrowingPasswd(const char* szName, unsigned uid, struct passwd* pw, std::vector<char>& buf);
// getspnam_r the same way; false when there is none or it cannot be had.
bool GrowingShadow(const char* szName, struct spwd* sp, std::vector<char>& buf);
int Today();
// The record of a passwd entry and its shadow entry, named szAs when given.
int RecordFromNss(const char* szName, unsigned uid, PKIVOUSER* ppUser, const char* szAs = nullptr);
// "%s" of szIn cut to the buffer, when both are given.
void CopyOut(char* szOut, int cbOut, const char* szIn);
// Expiry and "may not change" from the shadow entry, when asked for.
void ShadowFlags(const char* szName, int* pbNoChangePw, int* pExpire);

}  // namespace kivo::user
