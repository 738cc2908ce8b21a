/*
 * Turns the text that the LVM listing tools print into fixed records. Both line parsers cut a line
 * into fields, check the count before they write to the record, then copy names and convert sizes
 * by position, so a refused line leaves the record untouched.
 */
#include <cstdlib>

#include "../util/internal.h"
#include "internal.h"

namespace kivo::storage::lvm {

std::vector<std::string> ListingFields(std::string_view line)
{
    const size_t nl = line.find('\n');
    if (nl != std::string_view::npos)
        line = line.substr(0, nl);
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '|'))
            ++i;
        const size_t b = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '|')
            ++i;
        // Since empty fields vanish, later ones move left: "a||10B" gives "a" and "10B".
        if (i > b)
            out.emplace_back(line.substr(b, i - b));
    }
    return out;
}

unsigned long long Bytes(const std::string& field)
{
    // The conversion stops at the unit letter; a field without leading digits counts as 0.
    return std::strtoull(field.c_str(), nullptr, 10);
}

bool VgLineParse(std::string_view line, PLVM_VG_SB pVg)
{
    const auto f = ListingFields(line);
    if (f.size() < 5)
        return false;
    CopyCut(pVg->szName, sizeof pVg->szName, f[0]);
    CopyCut(pVg->szPath, sizeof pVg->szPath, "/dev/" + f[0]);
    CopyCut(pVg->szUUID, sizeof pVg->szUUID, f[1]);
    pVg->ullSize = Bytes(f[2]);
    pVg->ullFree = Bytes(f[3]);
    pVg->ullExtentSize = Bytes(f[4]);
    return true;
}

bool LvLineParse(std::string_view line, const char* szVGPath, PLVM_LV_INFO pLv)
{
    const auto f = ListingFields(line);
    if (f.size() < 3)
        return false;
    CopyCut(pLv->szName, sizeof pLv->szName, f[0]);
    CopyCut(pLv->szPath, sizeof pLv->szPath, std::string(szVGPath) + "/" + f[0]);
    CopyCut(pLv->szUUID, sizeof pLv->szUUID, f[1]);
    pLv->ullSize = Bytes(f[2]);
    return true;
}

}  // namespace kivo::storage::lvm
