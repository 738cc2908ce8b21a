/*
 * Turns the text the bonding driver reports into values. ReadFirstLine fetches one line from a
 * kernel file; SplitSlaveNames and BondModeOfLine take such a line apart, and PartnerLine is meant
 * to be asked about one report line after another. The three parsers touch no file and keep no
 * state.
 */
#include <cstdio>
#include <cstring>

#include "kvlib_error.h"

#include "internal.h"

namespace kivo::net {

int ReadFirstLine(const std::string &path, std::string &line)
{
    UniqueFile fp(std::fopen(path.c_str(), "re"));
    if (!fp) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    char buf[1024];
    if (!std::fgets(buf, sizeof buf, fp.get())) {
        KVLIBC_ERR_SET(ERR_READ_FAILED);
        return -1;
    }
    // The newline stays in the line; the parsers below cope with it.
    line = buf;
    return 0;
}

std::vector<std::string> SplitSlaveNames(std::string_view line)
{
    std::vector<std::string> names;
    size_t i = 0;
    while (i < line.size()) {
        // Runs of blanks count as one separator, so "eth0 eth1\n" gives two names and a blank line
        // gives none.
        const size_t start = line.find_first_not_of(" \t\n", i);
        if (start == std::string_view::npos)
            break;
        size_t end = line.find_first_of(" \t\n", start);
        if (end == std::string_view::npos)
            end = line.size();
        names.emplace_back(line.substr(start, end - start));
        i = end;
    }
    return names;
}

int BondModeOfLine(std::string_view line)
{
    struct Mode {
        std::string_view text;
        int mode;
    };
    static constexpr Mode kModes[] = {
        {"802.3ad 4", KIVO_NET_BOND_8023AD},
        {"balance-alb 6", KIVO_NET_BOND_ALB},
        {"active-backup 1", KIVO_NET_BOND_ACTIVE_BACKUP},
    };
    for (const Mode &m : kModes) {
        // Comparing the start alone lets "802.3ad 4\n" match despite its newline.
        if (line.substr(0, m.text.size()) == m.text)
            return m.mode;
    }
    return KIVO_NET_BOND_NONE;
}

bool PartnerLine(std::string_view line, bool *pPresent)
{
    static constexpr std::string_view kPrefix = "\tPartner Mac Address: ";
    if (line.substr(0, kPrefix.size()) != kPrefix)
        return false;
    // Both ends are trimmed, so a prefix followed by blanks alone counts as no partner.
    std::string_view v = line.substr(kPrefix.size());
    const size_t b = v.find_first_not_of(" \t\r\n");
    v = b == std::string_view::npos ? std::string_view() : v.substr(b);
    const size_t e = v.find_last_not_of(" \t\r\n");
    v = e == std::string_view::npos ? std::string_view() : v.substr(0, e + 1);
    *pPresent = !v.empty() && v != "00:00:00:00:00:00";
    return true;
}

}  // namespace kivo::net
