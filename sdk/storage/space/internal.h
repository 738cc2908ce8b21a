// What the space enumeration's steps share.
#pragma once

#include "kivo_space.h"

namespace kivo::storage::space {

// A new record refreshed from the live system: arrays re-read (keeping the
// file's uuids), the volume group copied with its volumes' sizes read again
// (withGroup), container kind, redundancy, status and disk location
// computed. NULL when it cannot be allocated.
PSPACE_INFO Refresh(const SPACE_INFO& parsed, bool withGroup);

// A deep copy of a volume group, its references set to 1.
PLVM_VG_INFO VgCopy(const LVM_VG_INFO& vg);

// The space record of a running build job; NULL when it cannot be allocated.
PSPACE_INFO BuildRecord(const SPACE_BUILD_OBJECT& job);

// Merges the build records into the mapped ones; build records of spaces
// being created move to the end of *ppMapped, the rest stay in *ppBuild.
void MergeBuildRecords(PSPACE_INFO* ppMapped, PSPACE_INFO* ppBuild);

}  // namespace kivo::storage::space

#include <string>

namespace kivo::storage::space {

// The mapping document of the list: the main file's, or with the members'
// disks for a history copy.
std::string MapDocument(const SPACE_INFO* pList, bool withDisks);

// Attribute text with the five XML characters escaped.
std::string XmlAttr(const char* s);

}  // namespace kivo::storage::space

namespace kivo::storage::space {

// The library handle of KIVOSpaceDlSymGet, kept until KIVOSpaceDlClose.
void*& DlHandle();

}  // namespace kivo::storage::space
