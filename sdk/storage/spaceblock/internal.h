// What the super-block operations share.
#pragma once

#include "kivo_cxx/raii.h"
#include "kivo_space_block.h"

namespace kivo::storage::spaceblock {

// The disk opened with flags and placed at its block; empty (and logged)
// when either fails.
UniqueFd OpenAtBlock(const char* szDisk, int flags);

// Writes the block to every disk of the list with its version field as
// `version` (4 for a block, 0 for an erase). 0, or -1 at the first failure.
int WriteDisks(PKVLIBSZLIST pDisks, const KIVO_BLOCK& block, int version);

// Runs `op` on the disks of the space, logging "Failed to `what` of space" when
// it fails. op's answer, or -1 when the disks cannot be listed.
int ForSpaceDisks(const SPACE_INFO* pSpace, const char* what,
                  int (*op)(PKVLIBSZLIST pDisks, const KIVO_BLOCK* pBlock), const KIVO_BLOCK* pBlock);

}  // namespace kivo::storage::spaceblock
