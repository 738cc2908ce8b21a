/*
 * Turns an event number into its text with the arguments placed, returned in malloc memory that
 * the caller frees, or nullptr on failure. Texts come from the process-wide cache; a miss loads
 * the event's whole section from the language's file, so later events of that section need no file
 * read.
 */
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

using namespace kivo::core::log;

namespace {

// Reads the section into the cache. false when the section gave no pair.
bool LoadSection(PKVLIBSZHASH *cache, const std::string &path, const char *section)
{
    PKVLIBSZHASH pairs = KVLIBCSzHashAlloc(512);
    bool any = pairs && KVLIBCFileGetSection(path.c_str(), section, &pairs) > 0;
    for (int i = 0; any && i < pairs->nBuckets; ++i) {
        const char *key = KVLIBSZHASH_KEY(pairs, i);
        // A failed store makes the whole load fail, though pairs copied before it stay in the
        // cache.
        if (key && KVLIBCSzHashSetValue(cache, key, KVLIBSZHASH_VALUE(pairs, i)) < 0)
            any = false;
    }
    KVLIBCSzHashFree(pairs);
    return any;
}

}  // namespace

extern "C" char *KIVOLogEventTextGet(unsigned int eventId, const char *szLang, const char *szArg1,
                                     const char *szArg2, const char *szArg3, const char *szArg4)
{
    if (!ValidLanguage(szLang))
        return nullptr;
    char key[16], section[16];
    snprintf(key, sizeof key, "%lX", static_cast<unsigned long>(eventId));
    // Clearing the low 20 bits gives the section: event 0x11300012 has key "11300012" in section
    // "11300000".
    snprintf(section, sizeof section, "%lX", static_cast<unsigned long>(eventId & ~0xFFFFFu));
    PKVLIBSZHASH *cache = EventCache();
    if (!cache) {
        KIVO_LOG_BARE(LOG_ERR, "malloc event hash failed");
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    // Keyed by the event alone: whatever language filled the cache answers.
    const char *text = KVLIBCSzHashGetValue(*cache, key);
    if (!text) {
        const std::string path = EventsPath(szLang);
        if (!LoadSection(cache, path, section)) {
            KIVO_LOG_BARE(LOG_ERR, "section %s not found in %s", section, path.c_str());
            return nullptr;
        }
        // Looked up again because the section may have loaded without holding this event.
        text = KVLIBCSzHashGetValue(*cache, key);
        if (!text) {
            // Remembered as missing, so its section is not read again for it.
            KVLIBCSzHashSetValue(cache, key, "");
            KIVO_LOG_BARE(LOG_ERR, "event %s not found in %s", key, section);
            return nullptr;
        }
    }
    // An empty text is how an earlier miss was remembered, so repeated calls fail here without
    // another log line.
    if (!*text)
        return nullptr;
    // Building the string can throw, and an exception must not reach C callers.
    try {
        const char *args[4] = {szArg1, szArg2, szArg3, szArg4};
        const std::string placed = PlaceArguments(text, args);
        char *out = static_cast<char *>(std::malloc(placed.size() + 1));
        if (!out) {
            KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
            return nullptr;
        }
        std::memcpy(out, placed.c_str(), placed.size() + 1);
        return out;
    } catch (const std::bad_alloc &) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return nullptr;
    }
}
