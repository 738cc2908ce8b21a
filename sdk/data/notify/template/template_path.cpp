/*
 * Builds the path of the mails file for mail and SMS templates. Without a template folder the
 * stock texts are used; the custom folder has no language level, and SMS otherwise takes "enu".
 */
#include <cstring>

#include "internal.h"
#include "kivo_notify.h"

namespace kivo::notify {
namespace {

constexpr size_t kPathBuffer = 128;

bool Fits(std::string& path)
{
    // Leaves room for a terminator: 127 characters fit, 128 do not.
    return path.size() < kPathBuffer;
}

bool IsCustomDir(const char* szDir)
{
    return std::strcmp(szDir, SZD_NOTIFY_CUSTOM) == 0;
}

}  // namespace

// The folder must end in a slash unless it is the custom one, as the language is appended
// directly.
bool MailTemplatePath(const char* szLang, const char* szTemplateDir, std::string& path)
{
    if (!szTemplateDir)
        path = std::string(SZD_NOTIFY_TEXTS) + szLang + "/mails";
    else if (IsCustomDir(szTemplateDir))
        path = std::string(szTemplateDir) + "/mails";
    else
        path = std::string(szTemplateDir) + szLang + "/mails";
    return Fits(path);
}

bool SmsTemplatePath(const char* szTemplateDir, std::string& path)
{
    if (!szTemplateDir)
        path = std::string(SZD_NOTIFY_TEXTS) + "enu/mails";
    else if (IsCustomDir(szTemplateDir))
        path = std::string(szTemplateDir) + "/mails";
    else
        path = std::string(szTemplateDir) + "enu/mails";
    return Fits(path);
}

}  // namespace kivo::notify
