// The section files of the iSCSI configuration.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_space_lock.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

namespace kivo::iscsi {

const File kTargets = {"iscsi_target.conf", KIVO_SPACE_LOCK_ISCSI_TARGET, true};
const File kLuns = {"iscsi_lun.conf", KIVO_SPACE_LOCK_ISCSI_LUN, false};
const File kMappings = {"iscsi_mapping.conf", KIVO_SPACE_LOCK_ISCSI_MAPPING, false};
const File kAcls = {"iscsi_acl.conf", KIVO_SPACE_LOCK_ISCSI_ACL, false};

// Created on first use and returned by reference, so KIVOISCSIConfDirSet can assign to it and
// later Path calls follow.
std::string& Folder()
{
    static std::string folder = SZD_ISCSI_CONF;
    return folder;
}

std::string File::Path() const
{
    return Folder() + "/" + name;
}

namespace {

constexpr const char* kIscsiSectionFormat = "\t%s=%s\n";
// Replaces the library's own error code in SectionWrite; the original is logged first because
// setting this one overwrites it.
constexpr int kErrChange = 0x8100;

bool Exists(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

// The target file holds the CHAP secrets: for root alone, also when an older
// system made it readable to others.
bool RootOnly(const File& f)
{
    // Only the target file is restricted; the others keep the mode they have.
    if (!f.target)
        return true;
    const std::string path = f.Path();
    struct stat st;
    // Drops the group and other bits of an existing file and adds none: 0644 becomes 0600.
    if (lstat(path.c_str(), &st) == 0)
        return (st.st_mode & 077) == 0 || chmod(path.c_str(), st.st_mode & 0700) == 0;
    // Created with 0600 from the start, so there is no moment when others can open it. O_EXCL
    // leaves a file that appeared meanwhile alone, and EEXIST then counts as success.
    kivo::UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    return fd || errno == EEXIST;
}

}  // namespace

FileLock::FileLock(const File& f)
{
    // On failure the constructor does not throw, so callers must test held() before they touch the
    // file.
    sem_ = KIVOSpaceLock(f.lockId, 10);
    if (sem_ < 0)
        KIVO_LOG(LOG_ERR, "failed to lock iscsi %s, kivoerr=[0x%04X %s:%d]", f.target ? "target" : "action",
                 KIVO_ERR_STATE_ARGS);
}

FileLock::~FileLock()
{
    // 0 is a valid handle; only a negative one means there is nothing to release.
    if (sem_ >= 0)
        KIVOSpaceUnlock(sem_);
}

// Needs zero-terminated text. Empty text passes, which is why ValidInitiator tests for it
// separately.
bool PlainText(const char* sz, size_t cbMax)
{
    if (!sz)
        return false;
    size_t n = 0;
    for (; sz[n]; ++n)
        if (static_cast<unsigned char>(sz[n]) < 0x20 || sz[n] == 0x7F)
            return false;
    // Leaves room for the terminator: a size of 256 allows 255 bytes.
    return n < cbMax;
}

// Reads the section, lays the new values over it and writes it back, all under one lock so that no
// other writer's change is lost in between.
int SectionWrite(const File& f, const std::string& section, const Values& values)
{
    const std::string file = f.Path();
    const char* path = file.c_str();
    FileLock lock(f);
    if (!lock.held())
        return -1;
    BlockOwner<KVLIBSZHASH, KVLIBCSzHashFree> hash(KVLIBCSzHashAlloc(128));
    if (!hash) {
        KIVO_LOG(LOG_ERR, "Failed to alloc pshHash");
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    int present = 0;
    // A file that does not exist yet skips the read and is created further down.
    if (Exists(path)) {
        present = KVLIBCFileGetSection(path, section.c_str(), hash.addr());
        if (present < 0) {
            KIVO_LOG(LOG_ERR, "Failed to get section: %s from %s, errno=0x%X", section.c_str(), path,
                     KVLIBCErrGet());
            KVLIBC_ERR_SET(kErrChange);
            return -1;
        }
    }
    for (const auto& [k, v] : values)
        if (KVLIBCSzHashSetValue(hash.addr(), k.c_str(), v.c_str()) < 0) {
            KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
            return -1;
        }
    // Done before the write, so that secrets never go into a file others can read.
    if (!RootOnly(f)) {
        KIVO_LOG(LOG_ERR, "Failed to touch %s", path);
        KVLIBC_ERR_SET(kErrChange);
        return -1;
    }
    // A section already there is replaced under the same name; adding it again would give the file
    // two of them.
    if (present > 0) {
        if (KVLIBCFileSetSection(path, section.c_str(), section.c_str(), hash.get(), kIscsiSectionFormat) <= 0) {
            KIVO_LOG(LOG_ERR, "Failed to set section: %s from %s, errno=0x%X", section.c_str(), path,
                     KVLIBCErrGet());
            KVLIBC_ERR_SET(kErrChange);
            return -1;
        }
        return 0;
    }
    if (KVLIBCFileTouch(path) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to touch %s", path);
        KVLIBC_ERR_SET(kErrChange);
        return -1;
    }
    if (KVLIBCFileAddSection(path, section.c_str(), hash.get(), kIscsiSectionFormat) <= 0) {
        KIVO_LOG(LOG_ERR, "Failed to add section: %s from %s, errno=0x%X", section.c_str(), path,
                 KVLIBCErrGet());
        KVLIBC_ERR_SET(kErrChange);
        return -1;
    }
    return 0;
}

// The caller must hold the file's lock. The error code of a failed removal is left as the library
// set it.
int SectionRemoveLocked(const File& f, const std::string& section)
{
    const std::string file = f.Path();
    const char* path = file.c_str();
    if (!Exists(path))
        return 0;
    if (KVLIBCFileRemoveSection(path, section.c_str()) < 0) {
        KIVO_LOG(LOG_ERR, "Failed to remove section: %s from %s, errno=0x%X", section.c_str(), path,
                 KVLIBCErrGet());
        return -1;
    }
    return 0;
}

int SectionRemove(const File& f, const std::string& section)
{
    // Let go on return, so a caller may take another file's lock next.
    FileLock lock(f);
    if (!lock.held())
        return -1;
    return SectionRemoveLocked(f, section);
}

// An empty list is a head that points at itself, which is what the loops over the lists stop on.
void ListInit(KIVOISCSILIST* head)
{
    head->next = head->prev = head;
}

void ListAppend(KIVOISCSILIST* head, KIVOISCSILIST* link)
{
    // head->prev is the last record, or the head itself when the list is empty, so both cases take
    // the same steps. It must be read before the last line moves it.
    link->prev = head->prev;
    link->next = head;
    head->prev->next = link;
    head->prev = link;
}

void ListUnlink(KIVOISCSILIST* link)
{
    link->prev->next = link->next;
    link->next->prev = link->prev;
    // Pointing the link at itself makes a second unlink harmless. The neighbours are closed up,
    // but freeing the record is left to the caller.
    link->next = link->prev = link;
}

}  // namespace kivo::iscsi

int KIVOISCSIISectionEnum(const char* szFile, PKVLIBSZLIST* ppList)
{
    if (!szFile || !ppList) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    struct stat st;
    // A missing file has no sections: the result is 0 and *ppList is not allocated, so callers
    // must allow for null.
    if (stat(szFile, &st) != 0 && errno == ENOENT)
        return 0;
    // A list passed in is reused. One allocated here belongs to the caller, also when the listing
    // fails.
    if (!*ppList && !(*ppList = KVLIBCSzListAlloc(1024))) {
        KIVO_LOG(LOG_ERR, "Failed to KVLIBCSzListAlloc, errno=0X%X", KVLIBCErrGet());
        return -1;
    }
    const int n = KVLIBCFileEnumSection(szFile, ppList);
    if (n < 0)
        KIVO_LOG(LOG_ERR, "Failed to KVLIBCFileEnumSection %s, errno=0X%X", szFile, KVLIBCErrGet());
    return n;
}
