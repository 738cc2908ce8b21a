// What the migration-table steps ask of the old system and the new model.
#pragma once

extern "C" {

// 1 same byte order (maximum alignment) as the system under
// "/.old_patch_info", 0 different, -1 unknown.
int IsSameEndian(void);
int IsSameMaxAlign(void);
// Removes the event-log files of classes 1, 2, 3, 5, 6, 8 and 7.
void UPDTRemoveLogDB(void);
// 1 when the SMB settings say the device is joined to a domain, else 0.
int UPDTGetDomainState(void);
// 1 when this model supports domains, else 0.
int IsSupportDomain(void);

}
