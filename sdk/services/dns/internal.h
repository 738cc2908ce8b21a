/*
 * Names the resolver files that the DNS code reads, stages, backs up and replaces.
 */
#pragma once

namespace kivo::dns {

inline constexpr const char *kResolv = "/etc/resolv.conf";
inline constexpr const char *kStatic = "/etc/resolv.conf.static";
inline constexpr const char *kBackup = "/etc/resolv.conf.update";
inline constexpr const char *kPppoe = "/etc/ppp/resolv.conf.pppoe";
inline constexpr const char *kDhcp = "/etc/dhcpc/resolv.conf";

}  // namespace kivo::dns
