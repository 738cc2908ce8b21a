#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"

using namespace kivo::core::szlist;

namespace {

// Whether src holds sz by src's own search; -2 when a comparison failed.
int SrcHas(PKVLIBSZLIST src, const char *sz)
{
    if (src->sortMode == KVLIBSZLIST_UNSORTED) {
        int r = LinearFind(src, sz, KVLIBSZLIST_SORT_STR);
        return r == -2 ? -2 : r >= 0;
    }
    bool failed = false;
    int r = KVLIBISzListBinarySearch(src, sz, &failed);
    if (failed) {
        KVLIBC_ERR_SET(ERR_CONVERSION);
        return -2;
    }
    return r >= 0;
}

int ListHas(PKVLIBSZLIST l, const char *sz, int mode)
{
    int r = LinearFind(l, sz, mode);
    return r == -2 ? -2 : r >= 0;
}

// Pushes every item of from (holes never) onto *pp.
bool PushAll(PKVLIBSZLIST *pp, PKVLIBSZLIST from)
{
    for (int i = 0; i < from->nItem; ++i)
        if (!IsHole(from, i) && KVLIBCSzListPush(pp, Item(from, i)) < 0)
            return false;
    return true;
}

// Pushes each item of from that test() says is missing; test gives 1 present,
// 0 missing, -2 failure.
template <typename Test>
bool PushMissing(PKVLIBSZLIST *pp, PKVLIBSZLIST from, Test test)
{
    for (int i = 0; i < from->nItem; ++i) {
        if (IsHole(from, i))
            continue;
        const char *s = Item(from, i);
        int has = test(s);
        if (has == -2)
            return false;
        if (!has && KVLIBCSzListPush(pp, s) < 0)
            return false;
    }
    return true;
}

// Merge walk of two lists sorted in mode; dst items are taken only when
// takeDst (building a new list), dstCount bounds the walk over dst.
bool MergeWalk(PKVLIBSZLIST *ppRes, PKVLIBSZLIST *ppDst, int dstCount, PKVLIBSZLIST src, int mode, bool takeDst)
{
    int i = 0, j = 0;
    while (i < dstCount || j < src->nItem) {
        // The destination may move while we push into it: read it afresh.
        PKVLIBSZLIST dst = *ppDst;
        const char *take = nullptr;
        if (i >= dstCount) {
            take = Item(src, j++);
        } else if (j >= src->nItem) {
            if (takeDst)
                take = Item(dst, i);
            ++i;
        } else {
            int c = Compare(mode, Item(dst, i), Item(src, j));
            if (c == -2) {
                KVLIBC_ERR_SET(ERR_CONVERSION);
                return false;
            }
            if (c < 0) {
                if (takeDst)
                    take = Item(dst, i);
                ++i;
            } else if (c > 0) {
                take = Item(src, j++);
            } else {
                if (takeDst)
                    take = Item(dst, i);
                ++i;
                ++j;
            }
        }
        if (take && KVLIBCSzListPush(ppRes, take) < 0)
            return false;
    }
    return true;
}

PKVLIBSZLIST NewUnion(PKVLIBSZLIST dst, PKVLIBSZLIST src)
{
    int64_t size = static_cast<int64_t>(dst->cbAlloc - dst->cbFree) + (src->cbAlloc - src->cbFree);
    if (size > INT32_MAX) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    PKVLIBSZLIST res = KVLIBCSzListAlloc(static_cast<int>(size));
    if (!res)
        return nullptr;
    kivo::ScopeExit freeRes([&res] { KVLIBCSzListFree(res); });
    const int dm = dst->sortMode, sm = src->sortMode;
    bool ok;
    if (dm == KVLIBSZLIST_UNSORTED && sm == KVLIBSZLIST_UNSORTED) {
        ok = PushAll(&res, dst) && PushMissing(&res, src, [dst](const char *s) { return ListHas(dst, s, KVLIBSZLIST_SORT_STR); });
    } else if (dm == KVLIBSZLIST_UNSORTED) {
        ok = PushAll(&res, src) && PushMissing(&res, dst, [src](const char *s) { return SrcHas(src, s); });
    } else if (sm == KVLIBSZLIST_UNSORTED) {
        ok = PushAll(&res, dst) && PushMissing(&res, src, [&res, dm](const char *s) { return ListHas(res, s, dm); });
    } else {
        PKVLIBSZLIST d = dst;
        ok = MergeWalk(&res, &d, dst->nItem, src, dm, true);
        if (ok)
            res->sortMode = dm;  // pushed in order already
    }
    if (!ok)
        return nullptr;
    freeRes.dismiss();
    return res;
}

PKVLIBSZLIST MergeInto(PKVLIBSZLIST *ppDst, PKVLIBSZLIST src)
{
    KVLIBISzListCompact(*ppDst);
    if (*ppDst == src)
        return src;  // a list's union with itself is the list
    const int dm = (*ppDst)->sortMode, sm = src->sortMode;
    if (dm == KVLIBSZLIST_UNSORTED && sm == KVLIBSZLIST_UNSORTED) {
        if (!PushMissing(ppDst, src, [ppDst](const char *s) { return ListHas(*ppDst, s, KVLIBSZLIST_SORT_STR); }))
            return nullptr;
        return *ppDst;
    }
    if (dm == KVLIBSZLIST_UNSORTED) {
        const int before = (*ppDst)->nItem;
        if (!PushAll(ppDst, src))
            return nullptr;
        // Back to front, so the indexes of the earlier items stay put.
        for (int i = before - 1; i >= 0; --i) {
            int has = SrcHas(src, Item(*ppDst, i));
            if (has == -2)
                return nullptr;
            if (has && !KVLIBCSzListRemove(*ppDst, i))
                return nullptr;
        }
        return *ppDst;
    }
    KVLIBCSzListSort(*ppDst, KVLIBSZLIST_UNSORTED);
    bool ok;
    if (sm == KVLIBSZLIST_UNSORTED)
        ok = PushMissing(ppDst, src, [ppDst, dm](const char *s) { return ListHas(*ppDst, s, dm); });
    else
        ok = MergeWalk(ppDst, ppDst, (*ppDst)->nItem, src, dm, false);
    // Sorted again even after a failure, so the list keeps its label when its
    // items allow it; the union's own error stays recorded.
    KVLIBCSzListSort(*ppDst, dm);
    return ok && (*ppDst)->sortMode == dm ? *ppDst : nullptr;
}

}  // namespace

extern "C" PKVLIBSZLIST KVLIBCSzListOr(PKVLIBSZLIST *ppDst, PKVLIBSZLIST pSrc, int flags)
{
    if (!ppDst || !*ppDst || !pSrc || (flags != 0 && flags != KVLIBSZLIST_OR_NEW)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return nullptr;
    }
    const int dm = (*ppDst)->sortMode, sm = pSrc->sortMode;
    if (dm != KVLIBSZLIST_UNSORTED && sm != KVLIBSZLIST_UNSORTED && dm != sm) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return nullptr;
    }
    return flags == KVLIBSZLIST_OR_NEW ? NewUnion(*ppDst, pSrc) : MergeInto(ppDst, pSrc);
}
