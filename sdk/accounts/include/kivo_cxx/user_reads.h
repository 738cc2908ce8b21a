// A loop that looks many users up on one thread takes the user lock (shared)
// and the current user cache once, for all its lookups: while a UserReads
// lives, the library's shared user reads on that thread (KIVOUserGet,
// KIVOUserGetUGID, KIVOUserPrivilegeGet ...) use its cache and lock. Nothing
// may change users on that thread meanwhile: writers wait for readers.
#pragma once

namespace kivo::user {

class UserReads {
public:
    UserReads();
    ~UserReads();
    UserReads(const UserReads&) = delete;
    UserReads& operator=(const UserReads&) = delete;
    // False when the lock or the cache could not be had: the reads inside
    // then take both each time, as without it.
    explicit operator bool() const { return held_ != nullptr; }

private:
    void* held_ = nullptr;
};

}  // namespace kivo::user
