/* The system disk mounted at "/tmpRoot": the package checks compare its
 * system with the package, the hand-over copies the migration images onto it. */
#ifndef UPDT_SYSDISK_H
#define UPDT_SYSDISK_H

#ifdef __cplusplus
extern "C" {
#endif

#define SZ_UPDT_TMP_ROOT "/tmpRoot"

/* Mounts szDev at szMount unless already so mounted: 0 or the failing exit status. */
int UPDTMountRootPartition(const char *szDev, const char *szMount);
/* The same; *pMounted (when given) is 1 only when this call made the mount,
 * so that a caller unmounts nothing it did not mount. */
int UPDTIMountRootPartition(const char *szDev, const char *szMount, int *pMounted);
/* Unmounts szMount: the exit status of the unmount. */
int UPDTUmountRootPartition(const char *szMount);

#ifdef __cplusplus
}

namespace updt::sysdisk {

// The system disk at "/tmpRoot" for the span of one check or copy; unmounted
// again only when this owner mounted it.
class TmpRootMount {
public:
    TmpRootMount() = default;
    TmpRootMount(const TmpRootMount &) = delete;
    TmpRootMount &operator=(const TmpRootMount &) = delete;
    ~TmpRootMount();
    // 0, or the failing result of finding the disk or mounting it (logged).
    int Mount();

private:
    bool mounted_ = false;
};

}  // namespace updt::sysdisk
#endif
#endif
