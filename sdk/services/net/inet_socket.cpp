/*
 * Opens the IPv4 datagram socket that the interface ioctls go through.
 */
#include <sys/socket.h>

#include "internal.h"

namespace kivo::net {

UniqueFd InetDgramSocket()
{
    return UniqueFd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
}

}  // namespace kivo::net
