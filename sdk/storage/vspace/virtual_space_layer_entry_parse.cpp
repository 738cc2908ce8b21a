/*
 * Splits a layer string such as "SPACE:/d1,HA:/d2" into name and value pairs and stores them in a
 * hash, a linked list or both, depending on which pointers the caller passes. The hash has to
 * exist already, while the list is built here and handed over only once the whole string has been
 * read.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "../util/internal.h"
#include "kivo_vspace.h"
#include "kvlib_error.h"

extern "C" int KIVOVirtualSpaceLayerEntryParse(const char *szEntry, PKVLIBSZHASH *ppHash, PVSPACE_LAYER_ENTRY *ppList)
{
    if (!szEntry || (ppHash && !*ppHash)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const std::string_view entry(szEntry);
    PVSPACE_LAYER_ENTRY head = nullptr;
    // Points at the link to fill next, so nodes keep the order of the string without a walk to the
    // end.
    PVSPACE_LAYER_ENTRY *tail = &head;
    auto drop = [&] {
        while (head) {
            PVSPACE_LAYER_ENTRY n = head->pNext;
            std::free(head->name);
            std::free(head->value);
            std::free(head);
            head = n;
        }
    };
    size_t pos = 0;
    // With "A:1,B:2" (7 characters) pos goes 0, 4, 8 and the loop ends. A trailing comma gives one
    // more, empty element.
    while (pos <= entry.size()) {
        const size_t comma = entry.find(',', pos);
        const std::string_view el = entry.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
        pos = comma == std::string_view::npos ? entry.size() + 1 : comma + 1;
        // KIVOVirtualSpaceLayerEntryToStr writes a leading comma when there is no SPACE, so empty
        // elements must pass.
        if (el.empty())
            continue;
        // Only the first colon splits: "HA:a:b" is HA with the value "a:b".
        const size_t colon = el.find(':');
        if (colon == std::string_view::npos) {
            // What came before stays in the hash; no list is handed out.
            KIVO_LOG(LOG_ERR, "bad entry [%s]", std::string(el).c_str());
            drop();
            return 0;
        }
        const std::string name(el.substr(0, colon)), value(el.substr(colon + 1));
        if (ppHash)
            KVLIBCSzHashSetValue(ppHash, name.c_str(), value.c_str());
        if (ppList) {
            auto *node = static_cast<PVSPACE_LAYER_ENTRY>(std::calloc(1, sizeof(VSPACE_LAYER_ENTRY)));
            if (node) {
                node->name = strdup(name.c_str());
                node->value = strdup(value.c_str());
            }
            if (!node || !node->name || !node->value) {
                // This node is not linked yet, so drop would not reach it.
                if (node) {
                    std::free(node->name);
                    std::free(node->value);
                    std::free(node);
                }
                drop();
                return 0;
            }
            node->type = KIVOVirtualSpaceImplementTypeGet(node->name);
            *tail = node;
            tail = &node->pNext;
        }
    }
    if (ppList)
        *ppList = head;
    return 0;
}
