#include "kivo_cxx/key_values.h"

#include "internal.h"

using namespace kivo::core::file;

namespace kivo {

int ReadKeyValues(const char* szFile, std::unordered_map<std::string, std::string>& values)
{
    values.clear();
    if (!szFile) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return EachLineOf(szFile, [&](std::string_view line) {
        if (IsComment(line))
            return 0;
        const KeyField field = SplitKeyField(line);
        // The first line of a key wins, as a lookup of it stops there.
        values.try_emplace(Trimmed(field.raw), ValueOf(line, field));
        return 0;
    });
}

}  // namespace kivo
