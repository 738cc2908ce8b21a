// The error state of a failure kept across the follow-up work that runs
// after it (plug-ins, notifications, clean-up) and may set a state of its
// own: the caller reports the failure that happened, not the last call's.
// C++ only; not part of the C interface.
#pragma once

#include "kvlib_error.h"

namespace kivo {

class KeepErrState {
public:
    KeepErrState() : code_(KVLIBCErrGet()), file_(KVLIBCErrGetFile()), line_(KVLIBCErrGetLine()) {}
    KeepErrState(const KeepErrState&) = delete;
    KeepErrState& operator=(const KeepErrState&) = delete;
    ~KeepErrState()
    {
        if (KVLIBCErrGet() != code_ || KVLIBCErrGetFile() != file_ || KVLIBCErrGetLine() != line_)
            KVLIBCErrSet(code_, file_, line_);
    }

private:
    int code_;
    const char* file_;
    int line_;
};

}  // namespace kivo
