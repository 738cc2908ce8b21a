/*
 * Gives each database test its own file and one shared handle, db_, which Open sets and Put, Get
 * and TearDown then use.
 */
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "kvlib_bdb.h"

// A fresh database file per test, closed and removed afterwards.
class BdbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = "/tmp/bdb-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".db";
        // A file left by an aborted run would otherwise bring its old records into this test.
        unlink(path_.c_str());
    }
    void TearDown() override
    {
        // A test that closes db_ itself must null it or reopen, or the handle is closed twice
        // here.
        if (db_)
            KVLIBCBdbClose(db_);
        unlink(path_.c_str());
    }
    PKVLIBBDB Open(int dup = 0)
    {
        db_ = KVLIBCBdbOpen(path_.c_str(), O_RDWR | O_CREAT, dup);
        EXPECT_NE(db_, nullptr);
        return db_;
    }
    void Put(const std::string& k, const std::string& v)
    {
        ASSERT_EQ(KVLIBCBdbSet(db_, k.data(), k.size(), v.data(), v.size()), 0) << k;
    }
    // The value under k, or "<absent>".
    std::string Get(const std::string& k)
    {
        void* p = nullptr;
        size_t cb = 0;
        std::string v = KVLIBCBdbGet(db_, k.data(), k.size(), &p, &cb) == 0
                            ? std::string(static_cast<char*>(p), cb)
                            : "<absent>";
        KVLIBCBdbFree(p);
        return v;
    }

    std::string path_;
    PKVLIBBDB db_ = nullptr;
};
