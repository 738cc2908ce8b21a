#include <cstring>
#include <string>

#include "../util/internal.h"
#include "kivo_cxx/file_rewrite.h"
#include "kivo_space_map.h"

namespace {

bool OneLine(const char *s)
{
    return !std::strpbrk(s, "\r\n");
}

}  // namespace

extern "C" int KIVOSpaceMetaDump2File(const SPACE_META *pList)
{
    std::string text;
    for (const SPACE_META *m = pList; m; m = m->pNext) {
        // A line end would make a section of its own: such texts stay in the
        // super block and the pool area only.
        if (!OneLine(m->szPath) || !OneLine(m->szReuseSpaceId)) {
            STORAGE_LOG(LOG_ERR, "space meta of [%s] holds a line break, left out", m->szPath);
            continue;
        }
        text += "[" + std::string(m->szPath) + "]\n";
        if (OneLine(m->szDesc))
            text += "\t desc=\"" + std::string(m->szDesc) + "\"\n";
        else
            STORAGE_LOG(LOG_ERR, "description of [%s] holds a line break, left out", m->szPath);
        text += "\t reuse_space_id=\"" + std::string(m->szReuseSpaceId) + "\"\n";
    }
    if (kivo::ReplaceFileContents(SZF_SPACE_META_STATUS, text, 0644) != 0) {
        STORAGE_LOG(LOG_ERR, "failed to write space meta file [%s], errno=%m", SZF_SPACE_META_STATUS);
        return -1;
    }
    return 0;
}
