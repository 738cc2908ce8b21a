// Operations the network steps share. C++ only.
#pragma once

extern "C" {

// bond0 in adaptive load balancing becomes active backup; any other bond,
// or none, is left alone. 0 / -1.
int UPDTRemoveALB(void);

}

namespace kivo::updt {

// Renames szFrom to szTo unless szTo exists; a missing szFrom is nothing to
// do. Logs "rename <szFrom> file failed! errno=%d/%m" for the caller. 0 / -1.
int RenameFirewallFile(const char* szFrom, const char* szTo, int line);

}  // namespace kivo::updt
