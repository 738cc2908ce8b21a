// What the Time Machine operations share.
#pragma once

namespace kivo::afp {

// The Time Machine share named now, for a change given szArg: 1 with the
// name, 0 none, -1 for a missing argument or a failed read (both logged).
int CurrentShare(const char* szArg, char* szBuf, int cbBuf);

// The mDNS advertiser restarted, so clients see the new backup target. 0 / -1.
int RestartAdvertiser();

}  // namespace kivo::afp
