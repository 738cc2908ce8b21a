// The HA library's process-wide handle, shared by the loader and the wrappers.
#pragma once

namespace kivo::storage::ha {

struct Library {
    void* handle = nullptr;
    // Set to 0 once the loader has opened the library: it then stays open.
    int closeAfterUse = 1;
};
Library& State();

// The wrappers' common frame: fetch the symbol, call it, close when asked.
// Logs for the wrapper's own file and line.
void* WrapperSymbol(const char* szSymbol, const char* file, int line);
void WrapperDone();

}  // namespace kivo::storage::ha
