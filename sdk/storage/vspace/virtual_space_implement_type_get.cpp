/*
 * Maps a layer name, compared with case, to its type; NULL or an unknown name gives -1.
 */
#include <cstring>

#include "internal.h"
#include "kivo_vspace.h"

extern "C" int KIVOVirtualSpaceImplementTypeGet(const char *szName)
{
    for (const auto &row : kivo::storage::vspace::kLayers)
        if (szName && std::strcmp(row.name, szName) == 0)
            return row.type;
    return -1;
}
