/*
 * Tells whether a disk's first two partitions match a known layout of the given kind. Both are
 * read through RCPartitionConfigs, and start, size and type must all be equal to a table row. Any
 * unreadable partition counts as no match, and *pLayoutId is written only on a match.
 */
#include "../util/internal.h"
#include "kivo_partition.h"

extern "C" int KIVOPartitionCheckLayout(const char *szDisk, int kind, int *pLayoutId)
{
    if (!szDisk)
        return 0;
    PARTITION_GEOMETRY part[2] = {};
    for (int i = 0; i < 2; ++i) {
        part[i].ullSize = RCPartitionConfigs(i + 1, szDisk, &part[i].ullStart, &part[i].type);
        if (part[i].ullSize == PARTITION_NOT_FIXED) {
            KIVO_LOG(LOG_DEBUG, "%s: dont contain partition [%d]", szDisk, i + 1);
            return 0;
        }
    }
    auto same = [](const PARTITION_GEOMETRY& a, const PARTITION_GEOMETRY& b) {
        return a.ullStart == b.ullStart && a.ullSize == b.ullSize && a.type == b.type;
    };
    for (const auto& row : g_rgKivoPartitionLayouts) {
        if (row.kind == kind && same(row.rgPart[0], part[0]) && same(row.rgPart[1], part[1])) {
            if (pLayoutId)
                *pLayoutId = row.layoutId;
            return 1;
        }
    }
    return 0;
}
