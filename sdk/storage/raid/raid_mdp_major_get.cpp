/*
 * Finds the major number that the kernel gave to partitionable md arrays by reading /proc/devices
 * word by word. WordRead splits the text, while KIVORaidMdpMajorGet keeps the latest number until
 * the name "mdp" turns up. A number found is cached for later calls; a failure is not, so the next
 * call reads again.
 */
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kivo_cxx/raii.h"
#include "kivo_raid.h"

namespace {

// The next word of /proc/devices: blanks, tabs and line ends separate
// words, '#' comments to the line end, quotes group and are dropped.
bool WordRead(FILE* f, std::string& word)
{
    word.clear();
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        if (c == '#') {
            while ((c = std::fgetc(f)) != EOF && c != '\n') {
            }
            if (!word.empty())
                return true;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n') {
            if (!word.empty())
                return true;
            continue;
        }
        if (c == '"' || c == '\'') {
            const int q = c;
            while ((c = std::fgetc(f)) != EOF && c != q)
                word.push_back(static_cast<char>(c));
            continue;
        }
        word.push_back(static_cast<char>(c));
    }
    // True thus means a non-empty word, which lets the caller look at word[0].
    return !word.empty();
}

}  // namespace

extern "C" int KIVORaidMdpMajorGet(void)
{
    static int s_major = -1;
    if (s_major >= 0)
        return s_major;
    kivo::UniqueFile f(std::fopen("/proc/devices", "r"));
    if (!f)
        return -1;
    std::string word, prev;
    bool block = false;
    int last = -1;
    while (WordRead(f.get(), word)) {
        // The number stands before the name: in "254 mdp", last is already 254 when "mdp" arrives.
        if (std::isdigit(static_cast<unsigned char>(word[0])))
            last = std::atoi(word.c_str());
        // Character devices are listed in the same form, so a name counts only after the "Block
        // devices:" heading.
        if (prev == "Block" && word == "devices:")
            block = true;
        else if (block && word == "mdp") {
            s_major = last;
            return s_major;
        }
        prev = word;
    }
    return -1;
}
