// The template section reader and the mail's subject and body split on any
// file content: the customised reader keeps within its buffers, and a split
// subject never holds a line end.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/driver/setup.h"
#include "kivo_notify.h"
#include "sdk/data/notify/template/internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* kFile = "/tmp/template_fuzz.mails";
    fuzz::Write(kFile, text);
    // The tag: the first header's name, so that sections are found.
    std::string tag = "Tag";
    if (size > 2 && text[0] == '[' && text.find(']') != std::string::npos)
        tag = text.substr(1, text.find(']') - 1);
    char subject[64] = {}, body[128] = {};
    KIVOSysNotifyGetNotificationContent(kFile, tag.c_str(), subject, sizeof subject, body,
                                        sizeof body);
    if (subject[sizeof subject - 1] || body[sizeof body - 1])
        abort();
    std::vector<std::string_view> lines;
    kivo::notify::SectionLines(text, tag, lines);
    std::string s, b;
    if (kivo::notify::SplitSubjectBody(text, s, b) && s.find('\n') != std::string::npos)
        abort();
    return 0;
}
