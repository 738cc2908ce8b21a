#pragma once

#include <string>
#include <string_view>

namespace kivo::pppoe {

inline constexpr const char *kConf = "/etc/ppp/pppoe.conf";
inline constexpr const char *kSecrets = "/etc/ppp/pap-secrets";
// Any process of this name is the PPPoE client.
inline constexpr const char *kClient = "adsl-connect";

// The user name as both files hold it: the start scripts read pppoe.conf as
// shell and pppd reads '#' as a comment, so every character other than
// letters, digits and "@._%+:,/=^-" is written with a backslash before it.
std::string EscapeUser(std::string_view user);
std::string UnescapeUser(std::string_view text);
// True when the text holds no control characters (a line break would add lines).
bool PrintableText(std::string_view text);

// One line of pap-secrets: true with the password when its client field
// (unescaped) is user; comments and lines without a server field are no match.
bool SecretsLineMatch(std::string_view line, std::string_view user, std::string &password);

}  // namespace kivo::pppoe
