// The program's own network namespace, made once: "bond0" is a veth port
// whose peer "eth1" is down (bond0 alone, what a bonded device lists) or up
// (two ports).
#pragma once

#include <gtest/gtest.h>
#include <sched.h>
#include <string>

#include "devroot.h"

namespace kivo::test {

inline void BondNamespace(bool bonded)
{
    static bool made = false;
    if (!made) {
        ASSERT_EQ(unshare(CLONE_NEWNET), 0);
        MustRun("ip link add bond0 type veth peer name eth1 && ip link set bond0 up");
        made = true;
    }
    MustRun(std::string("ip link set eth1 ") + (bonded ? "down" : "up"));
}

}  // namespace kivo::test
