/*
 * Derives a fan type code from 0 to 4 from the model's settings in SZF_DEF_KIVOINFO. The dual mode
 * key is judged first: a failed read gives 0, a missing or empty value 1, and "no" gives 2. Other
 * values lead on to the "unique" key, whose maker, platform and model parts decide between 3 and
 * 4.
 */
#include <cstring>
#include <memory>
#include <string_view>

#include "../util/internal.h"
#include "kivo_external.h"
#include "kvlib_file.h"
#include "kvlib_string.h"
#include "kvlib_szlist.h"

namespace {

// Models of these platforms whose fans may run the low and stop modes.
constexpr const char *kModels88f6281[] = {"n1b", "n2b", "n4s"};
constexpr const char *kModelsPpc853x[] = {"n2p", "n4p", "n5p", "r4p"};

// The array size is deduced from the table, so a model is added by extending the table alone.
template <size_t N>
bool Listed(const char *const (&models)[N], std::string_view model)
{
    for (const char *m : models)
        if (model == m)
            return true;
    return false;
}

struct ListFree {
    void operator()(PKVLIBSZLIST p) const { KVLIBCSzListFree(p); }
};

}  // namespace

extern "C" int KIVOExternalFanTypeCheck(void)
{
    char szDual[8] = "";
    const int dual = KVLIBCFileGetKeyValue(SZF_DEF_KIVOINFO, SZK_SUPPORT_DUAL_MODE, szDual, sizeof szDual, 0);
    if (dual < 0) {
        KIVO_LOG(LOG_ERR, "Cannot find the key SZK_SUPPORT_DUAL_MODE in the SZF_DEF_KIVOINFO");
        return 0;
    }
    if (dual == 0 || szDual[0] == '\0')
        return 1;
    if (std::strcmp(szDual, "no") == 0)
        return 2;
    char szUnique[33] = "";
    if (KVLIBCFileGetKeyValue(SZF_DEF_KIVOINFO, "unique", szUnique, sizeof szUnique, 0) <= 0 ||
        szUnique[0] == '\0') {
        KIVO_LOG(LOG_ERR, "No key named unique in [%s]", SZF_DEF_KIVOINFO);
        return 4;
    }
    std::unique_ptr<KVLIBSZLIST, ListFree> tokens(KVLIBCSzListAlloc(1024));
    if (!tokens) {
        KIVO_LOG(LOG_ERR, "pTokList alloc fail");
        return 4;
    }
    // The list is handed over by address, so the unique_ptr lets go of it first and then owns
    // whatever pointer comes back.
    PKVLIBSZLIST pList = tokens.release();
    const int n = KVLIBCStrTok(szUnique, "_", &pList);
    tokens.reset(pList);
    // "kivotera_88f6281_n2b" has the three parts needed and ends as 3, while a model outside the
    // table ends as 4. More or fewer parts also give 4.
    if (n != 3 || !tokens || tokens->nItem != 3) {
        KIVO_LOG(LOG_ERR, "Cannot get the correct unique");
        return 4;
    }
    // The views do not own their text, so the list must live until the last comparison.
    const std::string_view maker = KVLIBCSzListGet(tokens.get(), 0);
    const std::string_view platform = KVLIBCSzListGet(tokens.get(), 1);
    const std::string_view model = KVLIBCSzListGet(tokens.get(), 2);
    if (maker.empty() || platform.empty() || model.empty()) {
        KIVO_LOG(LOG_ERR, "Cannot get the correct unique");
        return 4;
    }
    if (maker != "kivotera") {
        KIVO_LOG(LOG_ERR, "Not correct unique key");
        return 4;
    }
    // These two platforms get 3 for every model; the two below depend on their tables.
    if (platform == "powerpc" || platform == "ppc824x")
        return 3;
    if (platform == "88f6281")
        return Listed(kModels88f6281, model) ? 3 : 4;
    if (platform == "ppc853x")
        return Listed(kModelsPpc853x, model) ? 3 : 4;
    return 4;
}
