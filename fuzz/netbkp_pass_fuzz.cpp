// The stored second password: any text decodes without running past it, and
// a password stored the way the writers store it decodes to itself.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kivo_backup.h"
#include "kvlib_base64.h"
#include "kvlib_crypt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    char* plain = KIVONetBkpIPassDecode(text.c_str());
    if (!plain || std::strlen(plain) > text.size())
        std::abort();
    std::free(plain);

    std::string scrambled(text.size(), '\0');
    int cb = static_cast<int>(scrambled.size());
    if (KIVOBufEncrypt(text.data(), static_cast<int>(text.size()), scrambled.data(), &cb) != 0)
        return 0;
    std::string stored(text.size() * 4 / 3 + 8, '\0');
    if (KIVOEncodingBase64Encode(scrambled.data(), static_cast<unsigned>(cb), stored.data(), stored.size(), 0) != 1)
        return 0;
    plain = KIVONetBkpIPassDecode(stored.c_str());
    if (!plain || text != plain)
        std::abort();
    std::free(plain);
    return 0;
}
