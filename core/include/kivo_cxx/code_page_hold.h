// A batch that hashes many passwords reads the configured code page once: while
// a hold lives on a thread, KVLIBCConfCodePageGet there answers the first value
// it read for each kind. A failed read is not kept, so it is tried again.
#pragma once

namespace kivo {

class CodePageHold {
public:
    CodePageHold();
    ~CodePageHold();
    CodePageHold(const CodePageHold&) = delete;
    CodePageHold& operator=(const CodePageHold&) = delete;
};

}  // namespace kivo
