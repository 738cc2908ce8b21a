/*
 * Checks the texts shown for log entries: level names, times, and event texts with their arguments
 * put in place of "@1" to "@4". Event texts are looked up by id in sections of a per-language file
 * and then kept in a cache that the process shares across languages. Several tests therefore
 * depend on the order of their calls: a lookup fills the cache, the file is removed or the
 * language changed, and the next lookup shows where its answer came from.
 */
#include <cstdlib>
#include <unistd.h>

#include "log_test_util.h"

using namespace kivo::test;

namespace {

std::string Text(unsigned id, const char* lang, const char* a1 = nullptr, const char* a2 = nullptr,
                 const char* a3 = nullptr, const char* a4 = nullptr)
{
    char* t = KIVOLogEventTextGet(id, lang, a1, a2, a3, a4);
    std::string s = t ? t : "<none>";
    free(t);
    return s;
}

// Lines holding text, once at least `want` of them arrived (or after 30 s).
size_t CountSyslog(const std::string& text, size_t want)
{
    size_t n = 0;
    WaitUntil([&] {
        // Each try counts all lines anew; without the reset, lines seen in an earlier try would
        // count twice.
        n = 0;
        for (const auto& l : SyslogLines())
            n += l.find(text) != std::string::npos;
        return n >= want;
    });
    return n;
}

}  // namespace

TEST_F(LogTest, LevelTexts)
{
    struct Case {
        int level;
        const char* lang;
        const char* text;
    };
    const Case cases[] = {
        {1, "enu", "Info"},
        {2, "enu", "Warning"},
        {3, "enu", "Error"},
        {0, "enu", "Other"},
        {7, "enu", "Other"},
        {1, "ger", "Information"},  // cut to 11 bytes
        {2, "ger", "Warnung"},
        {9, "ger", "Unknown"},      // no "11000000" key
        {1, "fre", "Unknown"},      // no file
        {1, "../enu", "Unknown"},   // no such language
        {1, nullptr, "Unknown"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(KIVOLogLevelText(c.level, c.lang), c.text)
            << c.level << " " << (c.lang ? c.lang : "NULL");
}

TEST_F(LogTest, TimeTexts)
{
    const time_t t = 1704164645;  // 2024-01-02 03:04:05 UTC
    EXPECT_STREQ(KIVOLogTimeText(t), "2024/01/02 03:04:05");
    char buf[64];
    ASSERT_EQ(KIVOLogSyslogTimeFormat(t, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "2024-01-02T03:04:05");
    // A fixed zone nine hours east.
    setenv("TZ", "JST-9", 1);
    // In TZ the sign counts westward, so "-9" lies east of UTC: 03:04:05 + 9 h = 12:04:05.
    EXPECT_STREQ(KIVOLogTimeText(t), "2024/01/02 12:04:05");
    ASSERT_EQ(KIVOLogSyslogTimeFormat(t, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "2024-01-02T12:04:05");
    EXPECT_EQ(KIVOLogSyslogTimeFormat(t, nullptr, 10), -1);
}

TEST_F(LogTest, EventTextsPlaceTheirArguments)
{
    struct Case {
        unsigned id;
        const char* a1;
        const char* a2;
        const char* a3;
        const char* a4;
        const char* text;
    };
    // A null or empty argument leaves its placeholder standing, and an argument the text has no
    // place for is ignored. An event whose text is empty counts as having none.
    const Case cases[] = {
        {kLogin, "admin", "10.0.0.2", nullptr, nullptr, "User admin logged in from 10.0.0.2"},
        {kLogin, "admin", "", nullptr, nullptr, "User admin logged in from @2"},
        {kLogin, nullptr, "10.0.0.2", nullptr, nullptr, "User @1 logged in from 10.0.0.2"},
        // An argument holding a placeholder stays as it is.
        {kLogin, "@2", "10.0.0.2", nullptr, nullptr, "User @2 logged in from 10.0.0.2"},
        {kLogin, "a@1b", "@1", nullptr, nullptr, "User a@1b logged in from @1"},
        {kCopy, "/a", "/b", "no space", "(28)", "Copy of /a to /b failed: no space (28)"},
        {kCopy, "", "", "", "", "Copy of @1 to @2 failed: @3 @4"},
        {kBackup, "x", "unused", nullptr, nullptr, "Backup x finished"},
        {kEmpty, "x", nullptr, nullptr, nullptr, "<none>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.id, "enu", c.a1, c.a2, c.a3, c.a4), c.text) << c.text;
}

TEST_F(LogTest, MissingEventIsRememberedAndItsSectionNotReadAgain)
{
    // This first lookup reads section 11100000 and logs the missing id. With the file then
    // removed, the lookups below can only be answered from memory.
    EXPECT_EQ(Text(kMissing, "enu"), "<none>");
    EXPECT_TRUE(SyslogContains("event 11100099 not found in 11100000"));
    // Cleared so that the "not found" check further down covers the second lookup alone.
    ClearSyslog();
    RemoveAll("/usr/kivo/kivosdk/texts/enu/events");
    EXPECT_EQ(Text(kMissing, "enu"), "<none>");
    // The other texts of its section came with it.
    EXPECT_EQ(Text(kBackup, "enu", "y"), "Backup y finished");
    EXPECT_FALSE(SyslogContains("not found"));

    // A section that is not there is not remembered: read and logged each time.
    EXPECT_EQ(Text(kNoSection, "enu"), "<none>");
    EXPECT_EQ(Text(kNoSection, "enu"), "<none>");
    // Two lookups, two lines: a remembered section would have stopped at one.
    EXPECT_EQ(CountSyslog("section 12200000 not found in /usr/kivo/kivosdk/texts/enu/events", 2), 2u);
}

TEST_F(LogTest, CacheAnswersEveryLanguageUntilAnExportDropsIt)
{
    EXPECT_EQ(Text(kLogin, "ger", "admin", "pc"), "Benutzer admin angemeldet von pc");
    // The cache goes by event id and not by language, so the German text read just before answers
    // the English request as well.
    EXPECT_EQ(Text(kLogin, "enu", "admin", "pc"), "Benutzer admin angemeldet von pc");
    // Not in the cache yet: its section is read from the language asked for.
    EXPECT_EQ(Text(kBlock, "enu", "10.0.0.9"), "Blocked 10.0.0.9");

    // Head and tail both at 16 make an empty log: the export drops the cache even with no record
    // to show.
    WriteLog(kSysLog, 16, 16, "");
    ASSERT_EQ(KIVOLogExport(KIVO_LOG_CLASS_SYSTEM, "/tmp/logtest/out", "enu"), 0);
    EXPECT_EQ(Text(kLogin, "enu", "admin", "pc"), "User admin logged in from pc");
}

TEST_F(LogTest, LanguageMustBeOneOfTheDeviceCodes)
{
    // "../" would read any section file as event texts.
    WriteFile("/usr/kivo/kivosdk/texts/evil/events", "[11100000]\n11100001=from elsewhere\n");
    // The first entry leads to the file just written, so it is the check of the language and not a
    // missing file that refuses it.
    for (const char* lang : {"../texts/evil", "evil", "", "enu/../evil", static_cast<const char*>(nullptr)}) {
        // Cleared before each call, so that the code checked is the one this call set.
        ClearError();
        EXPECT_EQ(Text(kLogin, lang), "<none>") << (lang ? lang : "NULL");
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
        ClearError();
        EXPECT_EQ(KIVOLogFileExport(kSysLog, "/tmp/logtest/out", lang), -1);
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    }
    EXPECT_FALSE(FileExists("/tmp/logtest/out"));
    // Codes are those of the code-page settings, in any letter case.
    EXPECT_EQ(Text(kLogin, "GER", "a", "b"), "<none>");
    // The failed "GER" lookup has left nothing behind that would spoil this one.
    EXPECT_EQ(Text(kLogin, "ger", "a", "b"), "Benutzer a angemeldet von b");
}
