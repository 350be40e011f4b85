#include "tbs.h"
#include "core/faultplan.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

TEST(TbsTest, ErrnoMapsToStatus) {
    struct { int err; tbs_status_t st; } cases[] = {
        {0, TBS_ST_OK},           {ENOENT, TBS_ST_NOT_FOUND}, {EEXIST, TBS_ST_EXISTS},
        {EACCES, TBS_ST_ACCESS},  {EPERM, TBS_ST_ACCESS},     {ENOSPC, TBS_ST_NO_SPACE},
        {ENOTDIR, TBS_ST_NOT_DIR}, {EXDEV, TBS_ST_ERR},
    };
    // EACCES and EPERM share one status, and EXDEV falls back to the general error.
    for (const auto& c : cases) EXPECT_EQ(tbs_errno2status(c.err), c.st) << c.err;
    EXPECT_STREQ(tbs_strerror(TBS_ST_NOT_FOUND), "Not found");
    EXPECT_STREQ(tbs_strerror(-7), "Unknown status -7");
}

TEST(TbsTest, UmaskNarrowsAndModeConverts) {
    // The mask 027 turns 0777 into 0750. It belongs to the whole process, so the old one is kept
    // and put back.
    mode_t old = umask(027);
    EXPECT_EQ(tbs_umask_fmode(0777), 0750u);
    umask(0);
    EXPECT_EQ(tbs_umask_fmode(0777), 0777u);
    umask(old);
    EXPECT_EQ(tbs_fmode_t_to_mode_t(0750), static_cast<mode_t>(S_IRWXU | S_IRGRP | S_IXGRP));
    EXPECT_EQ(tbs_fmode_t_to_mode_t(04000 | 01000 | 07),
              static_cast<mode_t>(S_ISUID | S_ISVTX | S_IRWXO));
    EXPECT_EQ(tbs_fmode_t_to_mode_t(0100000), 0u);  // not a permission bit
}
