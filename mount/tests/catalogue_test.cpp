// The two catalogues, read through their getters, hold the documented texts.
#include "catalogue_texts.h"
#include "mntrpc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

namespace mount_test {
namespace {

struct Expected {
    const msg_table* (*getter)();
    const char* facility;
    const char* component;
    uint16_t version;
    const CatalogueText* texts;
    size_t count;
};

TEST(MountCatalogueTest, GettersAnswerTheDocumentedTexts) {
    const Expected cases[] = {
        {&_mntrpc_mntrpc_msg_table_adr, "mntrpc_lib", "mntrpc", 99, kMntrpcTexts, std::size(kMntrpcTexts)},
        {&_mount_verfs_mntrpc_msg_table_adr, "mntrpc_lib", "mount_verfs", 2, kMountVerfsTexts,
         std::size(kMountVerfsTexts)},
    };
    ASSERT_EQ(std::size(kMntrpcTexts), 64u);
    ASSERT_EQ(std::size(kMountVerfsTexts), 29u);
    for (const auto& c : cases) {
        const msg_table* t = c.getter();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t, c.getter()) << "one record";
        EXPECT_STREQ(t->facility, c.facility);
        EXPECT_STREQ(t->component, c.component);
        EXPECT_EQ(t->version, c.version);
        ASSERT_EQ(t->count, c.count) << c.component;
        for (size_t i = 0; i < c.count; ++i) {
            EXPECT_EQ(c.texts[i].index, static_cast<int>(i));
            EXPECT_EQ(t->ids[i], c.texts[i].id) << c.component << " " << i;
            EXPECT_STREQ(t->texts[i], c.texts[i].text) << c.component << " " << i;
        }
    }
}

}  // namespace
}  // namespace mount_test
