// Base64 text comes from configuration files and command lines: the decoder
// must stay inside its buffers for any text and capacity, and whatever it
// accepts whole must re-encode to text that decodes to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kvlib_base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the capacity, so full outputs are reached too.
    const int cap = data[0] % 2 ? static_cast<int>(data[0]) : static_cast<int>(size);
    const char* text = reinterpret_cast<const char*>(data + 1);
    const unsigned cbText = static_cast<unsigned>(size - 1);

    std::vector<unsigned char> out(static_cast<size_t>(cap));
    int cb = cap;
    const int r = KIVOEncodingBase64Decode(text, cbText, out.data(), &cb);
    if (cb < 0 || cb > cap || static_cast<unsigned>(cb) > 3 * ((cbText + 3) / 4))
        abort();
    if (r != 1)
        return 0;
    if (cbText % 4 != 0)
        abort();  // a whole decode needs whole groups

    std::vector<char> again(4 * ((static_cast<size_t>(cb) + 2) / 3) + 1);
    if (KIVOEncodingBase64Encode(out.data(), static_cast<unsigned>(cb), again.data(), again.size(), 0) != 1)
        abort();
    std::vector<unsigned char> back(static_cast<size_t>(cb) + 1);
    int cbBack = static_cast<int>(back.size());
    if (KIVOEncodingBase64Decode(again.data(), static_cast<unsigned>(again.size() - 1), back.data(), &cbBack) != 1 ||
        cbBack != cb || !std::equal(out.begin(), out.begin() + cb, back.begin()))
        abort();
    return 0;
}
