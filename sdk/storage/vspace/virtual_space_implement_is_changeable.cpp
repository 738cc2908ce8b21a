/*
 * Answers 1 unless a kind in mask lacks a change slot; an empty mask gives 1.
 */
#include "internal.h"

extern "C" int KIVOVirtualSpaceImplementIsChangeable(int mask)
{
    for (const auto* row : kivo::storage::vspace::kRows)
        if ((mask & row->type) && !row->pfnChange)
            return 0;
    return 1;
}
