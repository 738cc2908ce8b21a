// Read first by every C++ file when g++ is older than 13. Its std::string
// (GCC PR 105329) trips -Wrestrict inside char_traits.h wherever a short
// literal meets a string at -O2; a warning about an inlined copy is dropped
// when any place it was inlined from has it off, so turning it off for this
// header alone keeps it for every overlap in our own code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#include <bits/char_traits.h>
#pragma GCC diagnostic pop
