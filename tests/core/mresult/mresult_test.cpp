/*
 * Checks a growable result block that holds one error code per item and one plugin error. Init and
 * Expand take the block and return the pointer to use from then on, so the tests store the result
 * back in p. On failure they return null and the block passed in must not be used again. Setters
 * and getters work on the block in place and also have to cope with a null one.
 */
#include <gtest/gtest.h>

#include "devroot.h"
#include "kvlib_error.h"
#include "kvlib_mresult.h"

TEST(MResult, GrowsOnlyWhenTheItemsDoNotFit)
{
    PKVLIBMRESULT p = KVLIBCMResultAlloc();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->cbAlloc, 80u);
    EXPECT_EQ(p->nItems, 0);
    EXPECT_EQ(p->pluginError, 0);

    // 16 items need 80 bytes; 17 need 84, which rounds to 88.
    const struct {
        // Growth goes to the next multiple of 8 above the need, even from an exact multiple: 1000
        // items need 16 + 4000 = 4016 bytes and get 4024. A need that already fits changes
        // nothing, so 18 items stay at exactly 88.
        unsigned n;
        unsigned cbAlloc;
    } steps[] = {{16, 80}, {17, 88}, {3, 88}, {18, 88}, {19, 96}, {1000, 4024}};
    // One block goes through the steps in order; 3 after 17 shows that a smaller count keeps the
    // larger allocation.
    for (auto s : steps) {
        p = KVLIBCMResultInit(p, s.n, ERR_NOT_FOUND);
        ASSERT_NE(p, nullptr) << s.n;
        EXPECT_EQ(p->cbAlloc, s.cbAlloc) << s.n;
        EXPECT_EQ(p->nItems, static_cast<int>(s.n));
        for (unsigned i = 0; i < s.n; ++i)
            ASSERT_EQ(p->coreError[i], ERR_NOT_FOUND) << i;  // ASan catches a short block
    }
    KVLIBCMResultFree(p);
    KVLIBCMResultFree(nullptr);
}

TEST(MResult, ResultsAndSuccessTests)
{
    PKVLIBMRESULT p = KVLIBCMResultInit(KVLIBCMResultAlloc(), 0, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(KVLIBCMResultCoreErrorsGet(p), nullptr);
    EXPECT_EQ(KVLIBCMResultCoreSuccess(p), 0);  // no items is no success

    p = KVLIBCMResultInit(p, 3, 0);
    EXPECT_EQ(KVLIBCMResultCoreSuccess(p), 1);
    EXPECT_EQ(KVLIBCMResultSetCoreError(p, 1, ERR_OPEN_FAILED), 0);
    EXPECT_EQ(KVLIBCMResultCoreSuccess(p), 0);
    int* errs = KVLIBCMResultCoreErrorsGet(p);
    ASSERT_NE(errs, nullptr);
    EXPECT_EQ(errs[0], 0);
    EXPECT_EQ(errs[1], ERR_OPEN_FAILED);

    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KVLIBCMResultSetCoreError(p, 3, 7), -1);  // idx == nItems
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(errs[2], 0);

    EXPECT_EQ(KVLIBCMResultPluginSuccess(p), 1);
    EXPECT_EQ(KVLIBCMResultSetPluginError(p), 0);
    EXPECT_EQ(KVLIBCMResultPluginSuccess(p), 0);
    p = KVLIBCMResultInit(p, 2, 0);
    EXPECT_EQ(KVLIBCMResultPluginSuccess(p), 1);  // Init starts over
    KVLIBCMResultFree(p);

    EXPECT_EQ(KVLIBCMResultInit(nullptr, 1, 0), nullptr);
    EXPECT_EQ(KVLIBCMResultExpand(nullptr, 100), nullptr);
    EXPECT_EQ(KVLIBCMResultSetCoreError(nullptr, 0, 1), -1);
    EXPECT_EQ(KVLIBCMResultCoreErrorsGet(nullptr), nullptr);
    EXPECT_EQ(KVLIBCMResultSetPluginError(nullptr), -1);
    EXPECT_EQ(KVLIBCMResultCoreSuccess(nullptr), 0);
    EXPECT_EQ(KVLIBCMResultPluginSuccess(nullptr), 0);
    EXPECT_TRUE(kivo::test::SyslogContains("Invaild Argument (((void *)0) != pMResult)=[0]"));
}

TEST(MResult, HugeCountsFailInsteadOfWrapping)
{
    // 4 x n + 16 wraps in 32 bits: 0xFFFFFFFF items would seem to need 12 bytes.
    for (unsigned n : {0xFFFFFFFFu, 0x40000000u, 0x80000000u}) {
        // The other two counts times 4 wrap to 0, which would leave a need of 16 bytes and let the
        // 80-byte block pass as large enough.
        PKVLIBMRESULT p = KVLIBCMResultAlloc();
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KVLIBCMResultInit(p, n, 0), nullptr) << n;  // the old block is freed (ASan: no leak)
        EXPECT_EQ(KVLIBCErrGet(), ERR_OUT_OF_MEMORY);
    }
    PKVLIBMRESULT p = KVLIBCMResultAlloc();
    EXPECT_EQ(KVLIBCMResultExpand(p, 0xFFFFFFFFu), nullptr);
    // Expand counts bytes, not items: 100 rounds up to 104, while 100 items would need 416.
    p = KVLIBCMResultExpand(KVLIBCMResultAlloc(), 100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->cbAlloc, 104u);
    KVLIBCMResultFree(p);
}
