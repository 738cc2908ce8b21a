// The kernel's USB device list: a block of lines per device, a "T:" line
// first, then its ids, strings, configuration and interfaces.
#include <cstdlib>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"

namespace kivo::storage::mountvol {

namespace {

// Manufacturer, product, serial and driver texts are cut to this many characters.
constexpr size_t kTextMax = 127;

// Runs of delimiters are skipped, so no token is ever empty: "Dev#=  2" cut at spaces and "="
// gives "Dev#" and "2". The tokens are views into s and must not outlive its buffer.
std::vector<std::string_view> Split(std::string_view s, std::string_view delims)
{
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        i = s.find_first_not_of(delims, i);
        if (i == std::string_view::npos)
            break;
        size_t end = s.find_first_of(delims, i);
        if (end == std::string_view::npos)
            end = s.size();
        out.push_back(s.substr(i, end - i));
        i = end;
    }
    return out;
}

std::string_view Trim(std::string_view s)
{
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string_view::npos)
        return {};
    const size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// The token right after the field's name, empty when there is none.
std::string_view Field(const std::vector<std::string_view>& tokens, std::string_view name)
{
    for (size_t i = 0; i + 1 < tokens.size(); ++i)
        if (tokens[i] == name)
            return tokens[i + 1];
    return {};
}

// strtol needs a terminated string, which a view does not promise, hence the bounded copy. Text
// without digits, negative values and values above 0x7FFFFFFF all give 0.
int Number(std::string_view text, int base)
{
    const std::string s(text.substr(0, 32));
    const long v = std::strtol(s.c_str(), nullptr, base);
    return v < 0 || v > 0x7FFFFFFF ? 0 : static_cast<int>(v);
}

}  // namespace

bool UsbListScan::Line(std::string_view line)
{
    if (line.size() < 2 || line[1] != ':')
        return false;
    const char kind = line[0];
    if (kind != 'T' && kind != 'P' && kind != 'S' && kind != 'C' && kind != 'I')
        return false;
    std::vector<std::string_view> tokens;
    // A string's value may hold spaces, so only "=" and line breaks cut it: "S:  Product=Flash
    // Disk" gives "Product" and "Flash Disk".
    if (kind == 'S')
        tokens = Split(Trim(line.substr(2)), "\n=");
    else if (kind == 'C')
        tokens = Split(Trim(line.substr(line.size() < 3 ? line.size() : 3)), "\n=");
    else
        tokens = Split(line, " \t\n()=");
    if (tokens.empty() || (kind != 'S' && kind != 'C' && tokens.size() < 2)) {
        KIVO_LOG(LOG_ERR, "fail to parse the line. [%.*s]", static_cast<int>(Trim(line).size()), Trim(line).data());
        return false;
    }
    switch (kind) {
    case 'T':
        // A new block: a device without interface lines ends here.
        if (Matches())
            return true;
        // Reached only when the finished block did not match; on a match cur_ still holds that
        // device and this T line stays unread.
        cur_ = UsbDevice{};
        cur_.haveTopology = true;
        cur_.bus = Number(Field(tokens, "Bus"), 10);
        cur_.level = Number(Field(tokens, "Lev"), 10);
        cur_.port = Number(Field(tokens, "Port"), 10);
        cur_.devNum = Number(Field(tokens, "Dev#"), 10);
        cur_.speed = Number(Field(tokens, "Spd"), 10);
        break;
    case 'P':
        cur_.vendorId = Number(Field(tokens, "Vendor"), 16);
        cur_.productId = Number(Field(tokens, "ProdID"), 16);
        // Number() gives 0 for an absent field too, so this flag tells a missing id from a zero
        // one.
        cur_.haveIds = !Field(tokens, "Vendor").empty() && !Field(tokens, "ProdID").empty();
        break;
    case 'S':
        if (tokens.size() >= 2) {
            std::string* target = tokens[0] == "Manufacturer" ? &cur_.manufacturer
                                  : tokens[0] == "Product"    ? &cur_.product
                                  : tokens[0] == "SerialNumber" ? &cur_.serial
                                                                : nullptr;
            if (target)
                *target = std::string(tokens[1].substr(0, kTextMax));
        }
        break;
    case 'C':
        // "C:* #Ifs= 2 Cfg#= 1" was cut into "#Ifs", " 2 Cfg#" and " 1"; strtol stops after the
        // digits, so the count is 2.
        if (const std::string_view n = Field(tokens, "#Ifs"); !n.empty())
            cur_.nInterfaces = Number(n, 10);
        break;
    case 'I': {
        cur_.ifClass = Number(Field(tokens, "Cls").substr(0, 2), 16);
        cur_.ifSubClass = Number(Field(tokens, "Sub"), 16);
        cur_.driver = std::string(Field(tokens, "Driver").substr(0, kTextMax));
        cur_.haveInterface = true;
        if (Matches())
            return true;
        cur_ = UsbDevice{};
        break;
    }
    }
    return false;
}

// No T line follows the last block, so a device without interface lines is tested here.
bool UsbListScan::End()
{
    return Matches();
}

}  // namespace kivo::storage::mountvol
