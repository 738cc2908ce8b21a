// The error state of a failure kept across the follow-up work that runs
// after it (plug-ins, notifications, clean-up) and may set a state of its
// own: the caller reports the failure that happened, not the last call's.
// C++ only; not part of the C interface.
#pragma once

#include "kvlib_error.h"

namespace kivo {

// One error state, taken when a step fails and put back after the steps
// that follow it, for a caller whose keeping does not match one scope.
struct ErrState {
    int code = 0;
    const char* file = nullptr;
    int line = 0;
    void Take()
    {
        code = KVLIBCErrGet();
        file = KVLIBCErrGetFile();
        line = KVLIBCErrGetLine();
    }
    void Put() const
    {
        if (KVLIBCErrGet() != code || KVLIBCErrGetFile() != file || KVLIBCErrGetLine() != line)
            KVLIBCErrSet(code, file, line);
    }
};

class KeepErrState {
public:
    KeepErrState() { kept_.Take(); }
    KeepErrState(const KeepErrState&) = delete;
    KeepErrState& operator=(const KeepErrState&) = delete;
    ~KeepErrState() { kept_.Put(); }

private:
    ErrState kept_;
};

}  // namespace kivo
