// The steps of the template readers: finding a tag's section, filling the
// placeholders of a text file, and splitting a mail into subject and body.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kvlib_szhash.h"

namespace kivo::notify {

// The lines (line ends kept) of the tag's section in a template text; false
// when the text has no such section.
bool SectionLines(std::string_view text, std::string_view tag, std::vector<std::string_view>& lines);

// Reads a whole file into text. What failed, for the caller's own message.
struct WholeFile {
    enum Result { kOk, kOpen, kStat, kShort } result = kOk;
    int err = 0;          // errno of the failed call
    long long size = 0;   // the file's size
    long long got = 0;    // bytes read
};
WholeFile ReadWholeFile(const char* szPath, std::string& text);

// The template file of a reader. False when the path does not fit the
// reader's 128-byte buffer.
bool MailTemplatePath(const char* szLang, const char* szTemplateDir, std::string& path);
bool SmsTemplatePath(const char* szTemplateDir, std::string& path);

int MailIReadTagToFile(const char* szLang, const char* szTag, const char* szOutput,
                       const char* szTemplateDir);
int SmsIReadTagToFile(const char* szLang, const char* szTag, const char* szOutput,
                      const char* szTemplateDir);
// The standard placeholders added to the hash, then every placeholder of the
// hash replaced in the file. 0 / -1.
int MailIConvertFile(const char* szFile, PKVLIBSZHASH* ppVars);
int SmsIConvertFile(const char* szFile, PKVLIBSZHASH* ppVars, const char* szSep);
int MailIAppendExternalUrl(std::string& list, size_t cbList);
int MailIGetDdnsHostname(std::string& name);
int MailISplitSubjectBody(const char* szFile, char* szSubject, int cbSubject, char* szBody,
                          int cbBody);
int SmsIReadFile(const char* szFile, char* szText, int cbText);

// The split itself: subject after "Subject:", body from the first line after
// it; a "Category:" line above the subject line goes with it. False when
// there is no subject line.
bool SplitSubjectBody(std::string_view text, std::string& subject, std::string& body);

// The text without its trailing blanks and line ends, cut in place.
void TrimTrailingSpace(char* szText);

}  // namespace kivo::notify
