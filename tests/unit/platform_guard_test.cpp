#include <gtest/gtest.h>
#include "ee/fileXio_rpc.h"
#include "ee/libmc.h"

// The record layouts are shared with files on cards and with the IOP.
TEST(PlatformLayout, RecordSizes)
{
    EXPECT_EQ(sizeof(sceMcTblGetDir), 64u);
    EXPECT_EQ(offsetof(sceMcTblGetDir, EntryName), 32u);
    EXPECT_EQ(offsetof(iox_stat_t, private_5), 60u);
}
