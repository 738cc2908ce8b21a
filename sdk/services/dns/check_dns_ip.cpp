/*
 * Accepts an IPv4 or IPv6 address in text form; NULL, empty text and host names give 0.
 */
#include <arpa/inet.h>
#include <netinet/in.h>

#include "kivo_net.h"

extern "C" int checkDNSIp(const char *szIP)
{
    if (!szIP || !*szIP)
        return 0;
    unsigned char buf[sizeof(struct in6_addr)];
    return inet_pton(AF_INET, szIP, buf) == 1 || inet_pton(AF_INET6, szIP, buf) == 1 ? 1 : 0;
}
