/*
 * Holds the helpers that the SMART command functions and page readers share. AtaRegsFor is the one
 * table that turns a command code into registers, so the transports differ only in how they pack
 * them; the others check and decode the pages that come back.
 */
#include <cctype>

#include "internal.h"

namespace kivo::storage {

// Starts from the defaults, so the SMART codes keep command 0xB0 and differ by feature, while the
// rest replace the command. The reset happens even for an unknown code.
bool AtaRegsFor(int command, AtaRegs* r)
{
    *r = AtaRegs{};
    switch (command) {
    case SMART_CMD_ENABLE:
        r->feature = 0xD8;
        r->sectorNumber = 1;
        return true;
    case SMART_CMD_READ_VALUES:
        r->feature = 0xD0;
        r->sectorCount = 1;
        r->dataIn = true;
        return true;
    case SMART_CMD_READ_THRESHOLDS:
        r->feature = 0xD1;
        r->sectorNumber = 1;
        r->sectorCount = 1;
        r->dataIn = true;
        return true;
    case SMART_CMD_READ_LOG:
        r->feature = 0xD5;
        r->sectorNumber = 6;
        r->sectorCount = 1;
        r->dataIn = true;
        return true;
    // Leaves dataIn false although there is a result: it comes back in a register, so each
    // transport handles this code by name.
    case SMART_CMD_CHECK_POWER_MODE:
        r->command = 0xE5;
        return true;
    case SMART_CMD_IDLE:
        r->command = 0xE3;
        return true;
    case SMART_CMD_STANDBY:
        r->command = 0xE0;
        return true;
    case SMART_CMD_IDENTIFY:
        r->command = 0xEC;
        r->sectorCount = 1;
        r->dataIn = true;
        return true;
    case SMART_CMD_PIDENTIFY:
        r->command = 0xA1;
        r->sectorCount = 1;
        r->dataIn = true;
        return true;
    default:
        return false;
    }
}

unsigned char PageSum(const unsigned char* page)
{
    // The sum is at most 512 * 255 = 130560, so it cannot overflow before it is cut to a byte.
    unsigned sum = 0;
    for (size_t i = 0; i < 512; ++i)
        sum += page[i];
    return static_cast<unsigned char>(sum & 0xFF);
}

uint16_t FromLe16(const unsigned char* p)
{
    // Built from single bytes, so neither host order nor alignment matters: 0x5A, 0x85 gives
    // 0x855A.
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

std::string IdentifyText(const unsigned char* field, size_t len)
{
    std::string text;
    // Swaps each pair, so the bytes "BADC" read "ABCD". An odd last byte is left out, and at most
    // 64 bytes are used.
    for (size_t i = 0; i + 1 < len && i < 64; i += 2) {
        text.push_back(static_cast<char>(field[i + 1]));
        text.push_back(static_cast<char>(field[i]));
    }
    // Cut before trimming, so blanks in front of the zero byte count as trailing ones.
    if (const size_t nul = text.find('\0'); nul != std::string::npos)
        text.resize(nul);
    size_t b = 0, e = text.size();
    // The cast is needed because isspace is undefined for negative char values. Text made only of
    // white space moves b up to e and gives an empty string.
    while (b < e && std::isspace(static_cast<unsigned char>(text[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1])))
        --e;
    return text.substr(b, e - b);
}

}  // namespace kivo::storage
