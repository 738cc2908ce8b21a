// Loading the targets, LUNs and mappings.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

using namespace kivo::iscsi;

namespace {

using Hash = kivo::BlockOwner<KVLIBSZHASH, KVLIBCSzHashFree>;
using List = kivo::BlockOwner<KVLIBSZLIST, KVLIBCSzListFree>;

// Null when the key is absent; a value found belongs to the hash and must be copied before the
// hash is emptied for the next section.
const char *Get(PKVLIBSZHASH h, const char *key)
{
    return KVLIBCSzHashGetValue(h, key);
}

// The default stands in only for an absent key. A value that is present but has no leading digits
// gives 0, and "12x" gives 12.
long Num(PKVLIBSZHASH h, const char *key, long dflt = 0)
{
    const char *v = Get(h, key);
    return v ? std::strtol(v, nullptr, 10) : dflt;
}

// An absent key, "1" or "true" all count as no.
bool Yes(PKVLIBSZHASH h, const char *key)
{
    const char *v = Get(h, key);
    return v && strcasecmp(v, "yes") == 0;
}

// An absent key and a null wish both count as empty text, so a null name in the filter matches
// sections without a name.
bool Equal(PKVLIBSZHASH h, const char *key, const char *want)
{
    const char *v = Get(h, key);
    return std::strcmp(v ? v : "", want ? want : "") == 0;
}

bool In(const int *arr, int n, long v)
{
    for (int i = 0; i < n; ++i)
        if (arr[i] == v)
            return true;
    return false;
}

// Backup objects are left out only of the plain load of everything.
bool SkippedBackup(const KIVOISCSIFILTER *f, PKVLIBSZHASH h)
{
    // The flags must equal the three load bits exactly. One more bit, such as
    // KIVO_ISCSI_FILTER_TID, or one less, and backup objects are loaded like the rest.
    return f->flags == (KIVO_ISCSI_LOAD_TARGET | KIVO_ISCSI_LOAD_LUN | KIVO_ISCSI_LOAD_MAPPING) && Get(h, "bkp_obj") &&
           Num(h, "bkp_obj") == 1;
}

// Stops at the first absent key, which is the one logged. A key with an empty value is not
// missing.
bool Missing(PKVLIBSZHASH h, const char *file, std::initializer_list<const char *> keys)
{
    for (const char *k : keys)
        if (!Get(h, k)) {
            KIVO_LOG(LOG_ERR, "Failed to get %s in %s, errno=0X%X", k, file, ERR_NOT_FOUND);
            KVLIBC_ERR_SET(ERR_NOT_FOUND);
            return true;
        }
    return false;
}

// Cuts text that is too long to cb - 1 bytes and always ends it with a zero.
void Copy(char *dst, size_t cb, const char *src)
{
    std::snprintf(dst, cb, "%s", src ? src : "");
}

// One kind, under its file's lock: each section in file order that the
// matcher keeps becomes a record at the end of the kind's list.
template <typename T>
int Load(const File &f, const char *enumWhat, const KIVOISCSIFILTER *pFilter, PKIVOISCSICONF pConf,
         KIVOISCSILIST *head, int *pCount, int (*match)(const KIVOISCSIFILTER *, PKVLIBSZHASH),
         int (*create)(PKVLIBSZHASH, T **))
{
    // Held until the return, so the names listed and the sections read below belong to one state
    // of the file. Each kind takes its own lock, and none is held while the next kind loads.
    FileLock lock(f);
    if (!lock.held())
        return -1;
    const std::string file = f.Path();
    const char *path = file.c_str();
    List names;
    const int n = KIVOISCSIISectionEnum(path, names.addr());
    if (n < 0) {
        KIVO_LOG(LOG_ERR, "Failed to enum %s' sections, errno=0X%X", enumWhat, KVLIBCErrGet());
        return -1;
    }
    // Also the way out for a file that does not exist, where names was never allocated; the loop
    // below needs it set.
    if (n == 0)
        return 0;
    Hash section(KVLIBCSzHashAlloc(128));
    if (!section) {
        KIVO_LOG(LOG_ERR, "Failed to alloc for %s, errno=0X%X", path, KVLIBCErrGet());
        return -1;
    }
    // Empties this kind's list only; records of kinds loaded earlier are left for KIVOISCSIConfGet
    // to free. The records come from calloc, so free is the right counterpart.
    auto fail = [&] {
        while (head->next != head) {
            KIVOISCSILIST *l = head->next;
            ListUnlink(l);
            std::free(Of<T>(l));
        }
        *pCount = 0;
        return -1;
    };
    for (int i = 0; i < names.get()->nItem; ++i) {
        const char *name = KVLIBSZLIST_ITEM(names.get(), i);
        // The one hash serves all sections. Without this, a key absent from this section would
        // keep the value of the one before, and Missing would not notice.
        KVLIBCSzHashRemoveAll(section.get());
        // A result of 0 is a failure too: the name was listed under this same lock, so its section
        // is expected to be there.
        if (KVLIBCFileGetSection(path, name, section.addr()) < 1) {
            KIVO_LOG(LOG_ERR, "Failed to get section '%s' of %s, errno=0X%X", name, path, KVLIBCErrGet());
            return fail();
        }
        if (!match(pFilter, section.get()))
            continue;
        T *rec = nullptr;
        // One section that cannot become a record fails the whole kind, but only if the matcher
        // kept it; sections filtered out are never checked for their keys.
        if (create(section.get(), &rec) != 0) {
            if (f.target)
                KIVO_LOG(LOG_ERR, "Failed to create target structure, tid:%ld", Num(section.get(), "tid"));
            return fail();
        }
        // From here the list owns the record, and the count moves with it because
        // KIVOISCSIConfFree skips a list whose count is 0.
        ListAppend(head, &rec->list);
        ++*pCount;
    }
    return *pCount;
}

}  // namespace

// Returns 1 to keep the section and 0 to pass it over. Conditions add up: each filter flag that is
// set must agree.
int KIVOISCSIITargetMatch(const KIVOISCSIFILTER *f, PKVLIBSZHASH h)
{
    if (!f || !h) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return 1;
    }
    if (SkippedBackup(f, h))
        return 0;
    const long tid = Num(h, "tid");
    if ((f->flags & KIVO_ISCSI_FILTER_TID) && tid != f->tid)
        return 0;
    // The single tid takes precedence over the array, and a null or empty array filters nothing.
    // With tids 2 and 5, tid 3 is dropped while tid 5 goes on to the name and IQN checks.
    if (!(f->flags & KIVO_ISCSI_FILTER_TID) && (f->flags & KIVO_ISCSI_FILTER_TIDS) && f->pTids && f->nTids &&
        !In(f->pTids, f->nTids, tid))
        return 0;
    if ((f->flags & KIVO_ISCSI_FILTER_NAME) && !Equal(h, "name", f->szTargetName))
        return 0;
    if ((f->flags & KIVO_ISCSI_FILTER_IQN) && !Equal(h, "iqn", f->szIqn))
        return 0;
    return 1;
}

// Returns 1 to keep the section. Unlike for targets, the id array ends the check: with lids 4 and
// 7, lid 7 is kept even if KIVO_ISCSI_FILTER_LUN_NAME asks for another name.
int KIVOISCSIILunMatch(const KIVOISCSIFILTER *f, PKVLIBSZHASH h)
{
    if (!f || !h) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return 1;
    }
    if (SkippedBackup(f, h))
        return 0;
    const long lid = Num(h, "lid");
    // The lid array's answer alone decides when it is used.
    if (!(f->flags & KIVO_ISCSI_FILTER_LID) && (f->flags & KIVO_ISCSI_FILTER_LIDS) && f->pLids && f->nLids)
        return In(f->pLids, f->nLids, lid) ? 1 : 0;
    if ((f->flags & KIVO_ISCSI_FILTER_ROOTPATH) && !Equal(h, "rootpath", f->szRootpath))
        return 0;
    if ((f->flags & KIVO_ISCSI_FILTER_LUN_NAME) && !Equal(h, "name", f->szLunName))
        return 0;
    if ((f->flags & KIVO_ISCSI_FILTER_LID) && lid != f->lid)
        return 0;
    return 1;
}

// Looks at the three numbers only. A filter by target name or IQN does not narrow the mappings
// here; those left without a target go later, in KIVOISCSIConfFilter, if it is asked to.
int KIVOISCSIIMappingMatch(const KIVOISCSIFILTER *f, PKVLIBSZHASH h)
{
    if (!f || !h) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return 1;
    }
    if ((f->flags & KIVO_ISCSI_FILTER_TID) && Num(h, "tid") != f->tid)
        return 0;
    if ((f->flags & KIVO_ISCSI_FILTER_LID) && Num(h, "lid") != f->lid)
        return 0;
    if ((f->flags & KIVO_ISCSI_FILTER_LUN) && Num(h, "lun") != f->lun)
        return 0;
    return 1;
}

// Hands a new record to the caller, who frees it; on failure *pp is left as it was.
int KIVOISCSIITargetCreate(PKVLIBSZHASH h, PKIVOISCSITARGET *pp)
{
    if (!h || !pp) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // max_sessions and bkp_obj are not required, as they have defaults below. The check also makes
    // the later Get calls on these keys non-null, which strcasecmp needs.
    if (Missing(h, kTargets.Path().c_str(),
                {"tid", "name", "iqn", "enabled", "authen", "username", "password", "mutual", "mutual_username",
                 "mutual_password", "hdr_chksum", "data_chksum", "send_seg_bytes", "recv_seg_bytes"}))
        return -1;
    // Zeroed memory leaves the credentials empty when the branches below do not fill them.
    auto *t = static_cast<PKIVOISCSITARGET>(std::calloc(1, sizeof(KIVOISCSITARGET)));
    if (!t) {
        KIVO_LOG(LOG_ERR, "Failed to calloc, errno=%m");
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    t->tid = static_cast<int>(Num(h, "tid"));
    Copy(t->name, sizeof t->name, Get(h, "name"));
    Copy(t->iqn, sizeof t->iqn, Get(h, "iqn"));
    // enabledAsLoaded keeps the state found in the file beside the field a caller may change.
    t->enabled = t->enabledAsLoaded = Yes(h, "enabled");
    t->hdr_chksum = Yes(h, "hdr_chksum");
    t->data_chksum = Yes(h, "data_chksum");
    t->send_seg_bytes = static_cast<int>(Num(h, "send_seg_bytes"));
    t->recv_seg_bytes = static_cast<int>(Num(h, "recv_seg_bytes"));
    t->max_sessions = static_cast<int>(Num(h, "max_sessions", 1));
    t->bkp_obj = static_cast<int>(Num(h, "bkp_obj"));
    // Only the word "no" turns authentication off. The credentials are copied just as far as the
    // mode uses them: none for no authentication, one pair for CHAP, both pairs for mutual CHAP.
    if (strcasecmp(Get(h, "authen"), "no") == 0) {
        t->auth = KIVO_ISCSI_AUTH_NONE;
    } else {
        Copy(t->username, sizeof t->username, Get(h, "username"));
        Copy(t->password, sizeof t->password, Get(h, "password"));
        t->auth = KIVO_ISCSI_AUTH_CHAP;
        if (strcasecmp(Get(h, "mutual"), "no") != 0) {
            t->auth = KIVO_ISCSI_AUTH_MUTUAL_CHAP;
            Copy(t->mutual_username, sizeof t->mutual_username, Get(h, "mutual_username"));
            Copy(t->mutual_password, sizeof t->mutual_password, Get(h, "mutual_password"));
        }
    }
    *pp = t;
    return 0;
}

int KIVOISCSIILunCreate(PKVLIBSZHASH h, PKIVOISCSILUN *pp)
{
    if (!h || !pp) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (Missing(h, kLuns.Path().c_str(), {"lid", "name", "rootpath", "bytes", "pre_alloc"}))
        return -1;
    // The path decides the type: empty or "/dev/x" is a block LUN, "/volume1/x" a file LUN.
    // Another path, such as "/tmp/x", is an error, and through Load it fails the loading of all
    // LUNs.
    const char *root = Get(h, "rootpath");
    int type;
    if (!*root || std::strncmp(root, "/dev", 4) == 0)
        type = KIVO_ISCSI_LUN_BLOCK;
    else if (std::strncmp(root, "/volume", 7) == 0)
        type = KIVO_ISCSI_LUN_FILE;
    else {
        KIVO_LOG(LOG_ERR, "unknown device type: [%s]", root);
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        return -1;
    }
    auto *l = static_cast<PKIVOISCSILUN>(std::calloc(1, sizeof(KIVOISCSILUN)));
    if (!l) {
        KIVO_LOG(LOG_ERR, "Failed to calloc, errno=%m");
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    l->lid = static_cast<int>(Num(h, "lid"));
    Copy(l->name, sizeof l->name, Get(h, "name"));
    Copy(l->rootpath, sizeof l->rootpath, root);
    l->lunType = type;
    // Unsigned 64-bit parsing, as a LUN's size may not fit the long that Num returns on a 32-bit
    // system.
    l->bytes = std::strtoull(Get(h, "bytes"), nullptr, 10);
    l->pre_alloc = Yes(h, "pre_alloc");
    l->vaai_support = Yes(h, "vaai_support");
    l->bkp_obj = static_cast<int>(Num(h, "bkp_obj"));
    *pp = l;
    return 0;
}

// Keeps only the ids; the links to target and LUN stay null from calloc until
// KIVOISCSIIMappingMake sets them.
int KIVOISCSIIMappingCreate(PKVLIBSZHASH h, PKIVOISCSIMAPPING *pp)
{
    if (!h || !pp) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (Missing(h, kMappings.Path().c_str(), {"tid", "lid", "lun"}))
        return -1;
    auto *m = static_cast<PKIVOISCSIMAPPING>(std::calloc(1, sizeof(KIVOISCSIMAPPING)));
    if (!m) {
        KIVO_LOG(LOG_ERR, "Failed to calloc, errno=%m");
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    m->tid = static_cast<int>(Num(h, "tid"));
    m->lid = static_cast<int>(Num(h, "lid"));
    m->lun = static_cast<int>(Num(h, "lun"));
    *pp = m;
    return 0;
}

// The count is returned as well as stored, and the lists must have been initialised before the
// call.
int KIVOISCSIITargetLoad(const KIVOISCSIFILTER *pFilter, PKIVOISCSICONF pConf)
{
    return Load<KIVOISCSITARGET>(kTargets, "targets", pFilter, pConf, &pConf->targets, &pConf->nTarget,
                                 KIVOISCSIITargetMatch, KIVOISCSIITargetCreate);
}

int KIVOISCSIILunLoad(const KIVOISCSIFILTER *pFilter, PKIVOISCSICONF pConf)
{
    return Load<KIVOISCSILUN>(kLuns, "luns", pFilter, pConf, &pConf->luns, &pConf->nLun, KIVOISCSIILunMatch,
                              KIVOISCSIILunCreate);
}

int KIVOISCSIIMappingLoad(const KIVOISCSIFILTER *pFilter, PKIVOISCSICONF pConf)
{
    return Load<KIVOISCSIMAPPING>(kMappings, "targets", pFilter, pConf, &pConf->mappings, &pConf->nMapping,
                                  KIVOISCSIIMappingMatch, KIVOISCSIIMappingCreate);
}

// Run after the lists are loaded. The links are plain pointers into the other two lists, so they
// hold only while those records live. A mapping whose target or LUN was not loaded keeps a null
// link, and that is no error.
int KIVOISCSIIMappingMake(PKIVOISCSICONF pConf)
{
    if (!pConf) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    for (KIVOISCSILIST *l = pConf->mappings.next; l != &pConf->mappings; l = l->next) {
        auto *m = Of<KIVOISCSIMAPPING>(l);
        m->pTarget = nullptr;
        m->pLun = nullptr;
        // The search ends at the first match, so with duplicate ids the earlier section in the
        // file wins.
        for (KIVOISCSILIST *t = pConf->targets.next; t != &pConf->targets && !m->pTarget; t = t->next)
            if (Of<KIVOISCSITARGET>(t)->tid == m->tid)
                m->pTarget = Of<KIVOISCSITARGET>(t);
        for (KIVOISCSILIST *u = pConf->luns.next; u != &pConf->luns && !m->pLun; u = u->next)
            if (Of<KIVOISCSILUN>(u)->lid == m->lid)
                m->pLun = Of<KIVOISCSILUN>(u);
    }
    return 0;
}
