/*
 * Tells whether a deny list already has the text form and builds that form from old records.
 * ConvertDenyRecords takes its input for old records without checking, so the caller has to ask
 * IsTextDenyList first.
 */
#include "steps/autoblock/deny_list.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

namespace kivo::updt {

namespace {

bool IsAddressField(const char* field)
{
    const void* nul = std::memchr(field, '\0', UPDT_DENY_ADDR_SIZE);
    if (!nul)
        return false;
    if (field[0] == '\0') {
        // A free record: nothing at all after the terminator either.
        for (size_t i = 0; i < UPDT_DENY_ADDR_SIZE; ++i)
            if (field[i] != '\0')
                return false;
        return true;
    }
    unsigned char addr[sizeof(struct in6_addr)];
    return inet_pton(AF_INET, field, addr) == 1 || inet_pton(AF_INET6, field, addr) == 1;
}

}  // namespace

bool IsTextDenyList(std::string_view bytes)
{
    if (bytes.empty() || bytes.size() % UPDT_DENY_NEW_RECORD_SIZE != 0)
        return false;
    // The size alone cannot decide: 88 bytes are two current records but also eleven old ones, so
    // the address field of every record is looked at too.
    for (size_t off = 0; off < bytes.size(); off += UPDT_DENY_NEW_RECORD_SIZE)
        if (!IsAddressField(bytes.data() + off + 4))
            return false;
    return true;
}

std::string ConvertDenyRecords(std::string_view bytes)
{
    // 20 bytes give a count of 2, so 88 bytes come out and the last 4 are ignored.
    const size_t count = bytes.size() / UPDT_DENY_OLD_RECORD_SIZE;
    std::string out(count * UPDT_DENY_NEW_RECORD_SIZE, '\0');
    for (size_t i = 0; i < count; ++i) {
        const char* old = bytes.data() + i * UPDT_DENY_OLD_RECORD_SIZE;
        char* rec = out.data() + i * UPDT_DENY_NEW_RECORD_SIZE;
        // The value stays in the byte order of the host that wrote it.
        std::memcpy(rec, old, 4);
        struct in_addr addr;
        std::memcpy(&addr, old + 4, sizeof addr);
        // IPv4 text takes at most 16 bytes with its terminator, so it fits, and the rest of the
        // field stays zero.
        inet_ntop(AF_INET, &addr, rec + 4, UPDT_DENY_ADDR_SIZE);
    }
    return out;
}

}  // namespace kivo::updt
