// The line filters of the migration steps on any bytes: smb.conf's FTP
// option, the extension list, the override file's open_basedir, rsyncd.conf
// and the alternative-port sites. A line that does not hold what a filter
// looks for stays as it was, and a second pass changes nothing.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "updater/lib/steps/fileservice/internal.h"
#include "updater/lib/steps/web/internal.h"

namespace {

using namespace kivo::updt;

// The text with every inserted inherit line taken out again.
std::string WithoutInherit(std::string s)
{
    const std::string inserted = "RewriteEngine on\nRewriteOptions Inherit";
    for (size_t at; (at = s.find(inserted)) != std::string::npos;)
        s.erase(at + 16, inserted.size() - 16);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in(reinterpret_cast<const char*>(data), size);
    std::string_view rest = in;
    while (!rest.empty()) {
        const size_t nl = rest.find('\n');
        const std::string_view line = rest.substr(0, nl == std::string_view::npos ? rest.size() : nl + 1);
        rest.remove_prefix(line.size());
        const auto ftp = fileservice::FtpWriteOnlyLine(line);
        if ((ftp != fileservice::FtpWriteOnly::Keep) != (line.find("ftp write only") != std::string_view::npos))
            abort();
        const auto pdo = web::EnablePdoPgsqlLine(line);
        if (pdo.has_value() != (line.find(";extension = pdo_pgsql.so") != std::string_view::npos))
            abort();
        if (pdo && web::EnablePdoPgsqlLine(*pdo))
            abort();  // the enabled line is no longer the commented one
        if (fileservice::IsUtf8Charset(line) && line.find("charset") == std::string_view::npos)
            abort();
        if (web::DisplayErrorsResetCase(true, line) == 2 && line.find("display_errors= Off") == std::string_view::npos)
            abort();
    }

    const std::string site = web::AltPortInherit(in);
    if (web::AltPortInherit(site) != site || WithoutInherit(site) != WithoutInherit(in))
        abort();
    if (in.find("RewriteEngine on") == std::string::npos && site != in)
        abort();

    // The preference folder: added in front once; taken out again whole.
    const std::string pref = web::kPreferenceDir;
    if (const auto added = web::BasedirAddPreference(in)) {
        // Blanks that the quotes of a quoted value kept are trimmed by the next read.
        if (!added->empty() && std::string_view(" \t\r\n").find(added->back()) == std::string_view::npos) {
            if (added->compare(0, pref.size() + 1, pref + ":") != 0 || web::BasedirAddPreference(*added))
                abort();
            const auto dropped = web::BasedirDropPreference(*added);
            if (!dropped || *dropped != added->substr(pref.size() + 1))
                abort();
        }
    }
    if (const auto dropped = web::BasedirDropPreference(in)) {
        if (dropped->size() + pref.size() + 1 > in.size())
            abort();
    }
    return 0;
}
