/*
 * Holds the layer names and the table walk that the lookups share. WalkTable keeps the exclusive
 * lock throughout, parses each line that has a '=' into one reused hash and passes it to the
 * callback, which returns true to stop. The callback must not take the layer lock itself: a second
 * flock would be refused until its tries run out.
 */
#include "internal.h"

#include "kivo_cxx/line_reader.h"
#include "kivo_vspace.h"

namespace kivo::storage::vspace {

// KIVOVirtualSpaceLayerEntryToStr writes the layers in this order.
const LayerRow kLayers[3] = {
    {"FCACHE", VSPACE_TYPE_FCACHE}, {"HA", VSPACE_TYPE_HA}, {"SNAPSHOT_ORG", VSPACE_TYPE_SNAPSHOT_ORG}};

std::string LineValue(const std::string& line)
{
    const size_t eq = line.find('=');
    if (eq == std::string::npos)
        return {};
    std::string v = line.substr(eq + 1);
    if (!v.empty() && v.front() == '"')
        v.erase(0, 1);
    // The newline goes first, or the closing quote would not be the last character.
    if (!v.empty() && v.back() == '\n')
        v.pop_back();
    if (!v.empty() && v.back() == '"')
        v.pop_back();
    return v;
}

}  // namespace kivo::storage::vspace

#include <cstdlib>

#include "kivo_cxx/raii.h"
#include "kvlib_error.h"

namespace kivo::storage::vspace {

int WalkTable(const std::function<bool(int parsed, const std::string& value, PKVLIBSZHASH& hash)>& line)
{
    PKVLIBSZHASH hash = KVLIBCSzHashAlloc(1024);
    if (!hash) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    // Declared before the table's guard and so run after it: the hash is freed once the table is
    // closed.
    kivo::ScopeExit freeHash([&] { KVLIBCSzHashFree(hash); });
    FILE* lock = nullptr;
    FILE* table = KIVOVirtualSpaceLayerOpen(&lock, "r");
    if (!table) {
        KVLIBC_ERR_SET(ERR_VSPACE_STEP);
        return -1;
    }
    kivo::ScopeExit close([&] { KIVOVirtualSpaceLayerClose(table, &lock); });
    kivo::LineReader lines(table);
    std::string_view raw;
    while (lines.Next(raw)) {
        const std::string text(lines.Data());
        if (text.find('=') == std::string::npos)
            continue;
        // Clears the line before, so the callback has to copy what it wants to keep.
        KVLIBCSzHashRemoveAll(hash);
        const std::string value = LineValue(text);
        const int parsed = KIVOVirtualSpaceLayerEntryParse(value.c_str(), &hash, nullptr);
        if (line(parsed, value, hash))
            break;
    }
    // Also the answer when no line matched; the callback has to record what it found.
    return 0;
}

}  // namespace kivo::storage::vspace
