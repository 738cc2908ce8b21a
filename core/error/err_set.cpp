/*
 * Keeps the latest error in one static record; szFile is kept as a pointer, so the string must
 * outlive the record.
 */
#include "internal.h"

namespace kivo::core::error {
KVLIBERRINFO& State()
{
    static KVLIBERRINFO state{0, nullptr, 0};
    return state;
}
}  // namespace kivo::core::error

extern "C" int KVLIBCErrSet(int code, const char *szFile, int line)
{
    auto& s = kivo::core::error::State();
    s.code = code;
    s.szFile = szFile;
    s.line = line;
    return code;
}
