// One lock per volume for the moves of share and service data into it:
// every such move stages its copy in the volume's "@tmp" and clears what it
// finds there, so a second move at the same time would wipe the first one's
// copy before that one removes its source. C++ only; not part of the C
// interface.
#pragma once

#include <string>

namespace kivo {

class VolumeMoveLock {
public:
    // Waits for the volume that holds szPath (the path need not exist yet).
    // A thread that holds it already takes it again at once, so a move may
    // call another move into the same volume. Not held: 0x0C00 or 0x0900
    // (the lock folder or file is unusable), 0x0D00, 0x0400.
    explicit VolumeMoveLock(const char *szPath);
    ~VolumeMoveLock();
    VolumeMoveLock(const VolumeMoveLock &) = delete;
    VolumeMoveLock &operator=(const VolumeMoveLock &) = delete;

    bool Held() const { return !key_.empty(); }
    explicit operator bool() const { return Held(); }
    // The mount point the lock stands for ("" when not held).
    const std::string &Volume() const { return key_; }

private:
    std::string key_;
};

}  // namespace kivo
