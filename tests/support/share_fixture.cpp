#include "share_fixture.h"

#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kvlib_error.h"
#include "kvlib_szlist.h"

namespace kivo::test {

void ShiftMtime(const char* path, int seconds)
{
    struct stat st;
    ASSERT_EQ(::stat(path, &st), 0) << path;
    struct timeval tv[2] = {{st.st_atime, 0}, {st.st_mtime + seconds, 0}};
    ASSERT_EQ(::utimes(path, tv), 0) << path;
}

void ShareTest::SetUp()
{
    AccountsTest::SetUp();
    RemoveAll(SZF_SHARE_RIGHT_MAP);
    WriteConf(std::string(kGlobal) + ShareSection("public", "/volume1/public") +
              ShareSection("data", "/volume1/data"));
}

void ShareTest::WriteConf(const std::string& text)
{
    RemoveShareCache();
    WriteFile(SZF_SHARE_CONF, text);
}

ShareRec ShareTest::Get(const char* name)
{
    PKIVOSHARE p = nullptr;
    if (KIVOShareGet(name, &p) != 0) {
        KIVOShareFree(p);
        return nullptr;
    }
    return ShareRec(p);
}

std::vector<std::string> ShareTest::Enum(int mask, int* pResult)
{
    PKVLIBSZLIST p = KVLIBCSzListAlloc(512);
    const int r = KIVOShareEnum(&p, mask);
    if (pResult)
        *pResult = r;
    std::vector<std::string> v;
    for (int i = 0; i < p->nItem; ++i)
        v.push_back(KVLIBSZLIST_ITEM(p, i));
    KVLIBCSzListFree(p);
    return v;
}

}  // namespace kivo::test
