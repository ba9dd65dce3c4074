/*
 * Tests uuid_text, which prints the sixteen identifier bytes in order as lower-case hex, grouped
 * 8-4-4-4-12 with dashes. Also tests data_store_folders, which places that text under the
 * application identifier in both the data and the cache base folders.
 */
#include "shell/data_store.h"

#include <gtest/gtest.h>

namespace lumivex::shell {
namespace {

TEST(DataStore, ReadsTheBytesAsAUuidMostSignificantFirst) {
  DataStoreIdentifier id = {'L',  'U',  'M',  'I',  'V',  'E',  'X',  '!',
                            0x3c, 0x91, 0x5e, 0x07, 0xa2, 0x4d, 0xb8, 0x16};
  EXPECT_EQ(uuid_text(id), "4c554d49-5645-5821-3c91-5e07a24db816");
  DataStoreIdentifier zero{};
  EXPECT_EQ(uuid_text(zero), "00000000-0000-0000-0000-000000000000");
}

TEST(DataStore, FoldersAreNamedByTheUuid) {
  DataStoreIdentifier id{};
  // Only the last byte is set, so the UUID text ends in "ff".
  id[15] = 0xff;
  DataStoreFolders folders =
      data_store_folders("/home/u/.local/share", "/home/u/.cache", "com.lumivex.desktop", id);
  EXPECT_EQ(folders.data,
            "/home/u/.local/share/com.lumivex.desktop/00000000-0000-0000-0000-0000000000ff");
  EXPECT_EQ(folders.cache,
            "/home/u/.cache/com.lumivex.desktop/00000000-0000-0000-0000-0000000000ff");
}

}  // namespace
}  // namespace lumivex::shell
