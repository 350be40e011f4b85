// The tool's message catalogue: 21 texts with the ids 1 to 21, as the
// program exports it.
#include "linkdump_msg.h"

#include <gtest/gtest.h>

#include <string>

// Fetches the table through its exported function, checks the identifying fields, count and ids,
// and then compares selected texts with their exact wording.
TEST(LinkdumpCatalogue, TwentyOneTextsWithTheirIds) {
    const msg_table* t = _linkdump_linkdump_msg_table_adr();
    ASSERT_NE(nullptr, t);
    EXPECT_STREQ("linkdump_bin", t->facility);
    EXPECT_STREQ("linkdump", t->component);
    EXPECT_EQ(1, t->version);
    // A wrong count ends the test here, because the checks below index both arrays up to 20.
    ASSERT_EQ(21, t->count);
    for (int i = 0; i < 21; ++i) EXPECT_EQ(i + 1, t->ids[i]);
    // The texts that need care: the first, the multi-line ones, the last.
    EXPECT_STREQ("usage: %s -v <vob_storage> -o <branch_type_oid>\n", t->texts[0]);
    EXPECT_STREQ("Error stat'ing cleartext container: %s\n", t->texts[9]);
    EXPECT_STREQ("  specified dbid: %d\n  current size in database: %u\n  current cleartext size: %u\n  specified "
                 "change: %u\n\n",
                 t->texts[10]);
    EXPECT_STREQ("current_db size and cleartext size match already!\n  you probably don't need to run this "
                 "utility\n\n",
                 t->texts[11]);
    const std::string confirm = t->texts[12];
    // Position 0 means the text begins with these words. The three searches also span places where
    // adjacent literals meet, so a lost line break between them would show.
    EXPECT_EQ(0u, confirm.find("This is going to make a change internal to the database to\nmodify"));
    EXPECT_NE(std::string::npos, confirm.find("\n\nIf you're absolutely certain the cleartext is correct, you may\n"));
    EXPECT_NE(std::string::npos, confirm.find("backup of the VOB database.\n\nDo you want to continue?"));
    // The question ends without a line break, unlike the other texts in the table.
    EXPECT_EQ('?', confirm.back());
    EXPECT_STREQ("Size succesfully updated in database\n", t->texts[14]);
    EXPECT_STREQ("Found %d instances of specified branch type.\n", t->texts[20]);
}
