// Operations the backup and package steps share with the tests. C++ only.
#pragma once

extern "C" {

// The sections of a backup-set file from share lists to folder lists. 0 / -1.
int UPDTBkpSharesToFolders(const char* szFile);
}
