// What the layer-table operations share.
#pragma once

#include <string>

namespace kivo::storage::vspace {

struct LayerRow {
    const char* name;
    int type;
};
// The layer kinds in stacking order.
extern const LayerRow kLayers[3];

// The layer string of a table line read directly: after the first "=" and
// the opening quote, without the line end and the closing quote when they
// are there. Empty when the line has no "=".
std::string LineValue(const std::string& line);

}  // namespace kivo::storage::vspace

#include <functional>

#include "kvlib_szhash.h"

namespace kivo::storage::vspace {

// Reads the table under the exclusive lock and hands each line's layer
// string, parsed into hash (emptied first), to `line`, until it returns
// true. The parse result goes with it (-1 for a line that did not parse).
// 0 when walked, -1 with 0x0200 (no hash) or 0x8100 (no table).
int WalkTable(const std::function<bool(int parsed, const std::string& value, PKVLIBSZHASH& hash)>& line);

}  // namespace kivo::storage::vspace

#include "kivo_cxx/log.h"
#include "kivo_vspace.h"

namespace kivo::storage::vspace {

// The implementation rows, in stacking order (the order of kLayers).
extern const VIRTUAL_SPACE_IMPLEMENT kFcacheRow;
extern const VIRTUAL_SPACE_IMPLEMENT kHaRow;
extern const VIRTUAL_SPACE_IMPLEMENT kSnapshotOrgRow;
extern const VIRTUAL_SPACE_IMPLEMENT* const kRows[3];

// Copies a device into a caller's output when one is given.
void PutDevice(char* szOut, int cbOut, const char* szDev);

// The common frame of KIVOVirtualSpaceImplementDelete and ...Unload: the
// slot with {layer device, space}, then the layer dropped from the hash and
// the device below handed out.
int DropLayer(int type, const char* szLayerDev, PSPACE_INFO pSpace, PKVLIBSZHASH* ppHash, char* szOut, int cbOut,
              bool unload, const char* file, int line);

// Records a built layer: REFERENCE, SPACE and the row's device.
int RecordLayer(const VIRTUAL_SPACE_IMPLEMENT& row, PSPACE_INFO pSpace, const char* szDev, PKVLIBSZHASH* ppHash);

// The configuration slots of kinds that keep none.
int NoConfigSearch(const VSPACE_CONFIG_QUERY* pQuery, void** ppConfig);
void* NoConfigGet();
void NoConfigFree(void* pConfigList);

// The common part of the permission slots: 1 when the space type is one of
// mask; 0, logged as a bad parameter where the caller stands, for NULL.
int SpaceTypeAllowed(const VSPACE_CANDO_ARGS* pArgs, int mask, const kivo::LogSite& site);

// A layer operation's input, freed when it goes: the space's uuid and layer
// hash. Fetch logs a failure where the caller stands.
struct LayerInput {
    LayerInput() = default;
    LayerInput(const LayerInput&) = delete;
    LayerInput& operator=(const LayerInput&) = delete;
    ~LayerInput();
    // false with the error state set (0x0D00 for a NULL space).
    bool Fetch(PSPACE_INFO pSpace, const kivo::LogSite& site);
    // The permission for the action, then the layers above the type taken
    // down (mode 1: work is the device below it, 2: its own device).
    bool TakeDownAbove(PSPACE_INFO pSpace, int type, int action, int mode, char* szWork,
                       const kivo::LogSite& site);
    // The layers above the type set up again on top; the final top device
    // to the caller's output. A failure is logged and changes nothing else.
    void SetUpAbove(PSPACE_INFO pSpace, int type, const char* szTop, char* szOut, int cbOut,
                    const kivo::LogSite& site);
    char* uuid = nullptr;
    PKVLIBSZHASH hash = nullptr;
};

}  // namespace kivo::storage::vspace
