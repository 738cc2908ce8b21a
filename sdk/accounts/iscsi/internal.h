// What the iSCSI writers and the loader share: the four files with their
// locks, the section writer and remover, and the loader's steps.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "kivo_iscsi.h"
#include "kvlib_szhash.h"
#include "kvlib_szlist.h"

namespace kivo::iscsi {

struct File {
    const char* name;  // in the folder of KIVOISCSIConfDirSet, "/usr/kivo/etc" by default
    int lockId;
    bool target;  // the target file: its own lock message, and root-only
    std::string Path() const;
};
extern const File kTargets, kLuns, kMappings, kAcls;
// The folder of the four files.
std::string& Folder();

using Values = std::vector<std::pair<std::string, std::string>>;

// The file's lock, taken for 10 seconds and released on scope exit.
class FileLock {
public:
    explicit FileLock(const File& f);
    ~FileLock();
    bool held() const { return sem_ >= 0; }

private:
    int sem_ = -1;
};

// Adds the section or sets its values, keeping its other keys, under the
// file's lock. 0, or -1 (0x8100 when the file could not be changed).
int SectionWrite(const File& f, const std::string& section, const Values& values);
// Removes the section under the file's lock; a missing file or section is
// no failure. 0 or -1.
int SectionRemove(const File& f, const std::string& section);
// The same without taking the lock, for a caller that holds it.
int SectionRemoveLocked(const File& f, const std::string& section);

// No text that could end a value or a section name.
bool PlainText(const char* sz, size_t cbMax);
// An initiator name fit for a section name.
bool ValidInitiator(const char* sz);

// The container of a list link.
template <typename T>
T* Of(KIVOISCSILIST* link)
{
    return reinterpret_cast<T*>(reinterpret_cast<char*>(link) - offsetof(T, list));
}
void ListInit(KIVOISCSILIST* head);
void ListAppend(KIVOISCSILIST* head, KIVOISCSILIST* link);
void ListUnlink(KIVOISCSILIST* link);

}  // namespace kivo::iscsi

// The loader's steps, by kind.
int KIVOISCSIISectionEnum(const char* szFile, PKVLIBSZLIST* ppList);
int KIVOISCSIITargetLoad(const KIVOISCSIFILTER* pFilter, PKIVOISCSICONF pConf);
int KIVOISCSIILunLoad(const KIVOISCSIFILTER* pFilter, PKIVOISCSICONF pConf);
int KIVOISCSIIMappingLoad(const KIVOISCSIFILTER* pFilter, PKIVOISCSICONF pConf);
int KIVOISCSIITargetMatch(const KIVOISCSIFILTER* pFilter, PKVLIBSZHASH pSection);
int KIVOISCSIILunMatch(const KIVOISCSIFILTER* pFilter, PKVLIBSZHASH pSection);
int KIVOISCSIIMappingMatch(const KIVOISCSIFILTER* pFilter, PKVLIBSZHASH pSection);
int KIVOISCSIITargetCreate(PKVLIBSZHASH pSection, PKIVOISCSITARGET* ppTarget);
int KIVOISCSIILunCreate(PKVLIBSZHASH pSection, PKIVOISCSILUN* ppLun);
int KIVOISCSIIMappingCreate(PKVLIBSZHASH pSection, PKIVOISCSIMAPPING* ppMapping);
int KIVOISCSIIMappingMake(PKIVOISCSICONF pConf);
