// What the super-block operations share.
#pragma once

#include "kivo_space_block.h"

namespace kivo::storage::spaceblock {

// Writes the block to every disk of the list with its version field as
// `version` (4 for a block, 0 for an erase). 0, or -1 at the first failure.
int WriteDisks(PKVLIBSZLIST pDisks, const KIVO_BLOCK& block, int version);

}  // namespace kivo::storage::spaceblock
