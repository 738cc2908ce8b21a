/*
 * Maps a layer type to its name, or to NULL when no kind has it.
 */
#include "internal.h"
#include "kivo_vspace.h"

extern "C" const char *KIVOVirtualSpaceImplementNameGet(int type)
{
    for (const auto &row : kivo::storage::vspace::kLayers)
        if (row.type == type)
            return row.name;
    return nullptr;
}
