#include "ingest/card_volumes.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>

#include "ingest/json_writer.h"
#include "base/utf8_text.h"
#include "support/temp_dir.h"

namespace lumivex::ingest {
namespace {

using test::TempDir;

void make_dir(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; }
void make_link(const std::string& to, const std::string& at) {
  ASSERT_EQ(::symlink(to.c_str(), at.c_str()), 0) << at;
}

std::vector<std::string> readdir_order(const std::string& dir) {
  std::vector<std::string> names;
  DIR* stream = ::opendir(dir.c_str());
  while (const dirent* entry = ::readdir(stream)) names.push_back(entry->d_name);
  ::closedir(stream);
  return names;
}

TEST(CardVolumes, MissingOrUnreadableFolderGivesAnEmptyList) {
  TempDir tmp("lumivex-volumes");
  EXPECT_EQ(list_card_volumes(tmp / "absent").body, R"({"volumes":[]})");
  ASSERT_TRUE(test::write_file(tmp / "file", "x"));
  HandlerResult not_a_folder = list_card_volumes(tmp / "file");
  EXPECT_EQ(not_a_folder.status, 200);
  EXPECT_EQ(not_a_folder.body, R"({"volumes":[]})");
  EXPECT_EQ(list_card_volumes(tmp.path()).body, R"({"volumes":[]})");
}

TEST(CardVolumes, ListsFoldersWithDcimInDirectoryOrder) {
  TempDir tmp("lumivex-volumes");
  TempDir elsewhere("lumivex-elsewhere");
  const std::string v = tmp / "Volumes";
  make_dir(v);
  std::set<std::string> listed;

  // Listed: a card, a hidden one, one whose DCIM is a link to a folder, a
  // link to a folder holding DCIM, a name that is not UTF-8.
  for (const char* name : {"EOS_DIGITAL", "zeta", "alpha", ".hidden", "Untitled 2"}) {
    make_dir(v + "/" + name);
    make_dir(v + "/" + name + "/DCIM");
    listed.insert(name);
  }
  make_dir(v + "/LinkedDcim");
  make_dir(elsewhere / "real-dcim");
  make_link(elsewhere / "real-dcim", v + "/LinkedDcim/DCIM");
  listed.insert("LinkedDcim");
  make_dir(elsewhere / "card");
  make_dir(elsewhere / "card/DCIM");
  make_link(elsewhere / "card", v + "/LinkToCard");
  listed.insert("LinkToCard");
  const std::string bad_name = "Card\xff\xfe";
  make_dir(v + "/" + bad_name);
  make_dir(v + "/" + bad_name + "/DCIM");
  listed.insert(bad_name);

  // Left out: no DCIM, DCIM a file, a broken link, a loop of links, lower
  // case on a case-sensitive file system, a plain file, a link to a file.
  make_dir(v + "/NoDcim");
  make_dir(v + "/FileDcim");
  ASSERT_TRUE(test::write_file(v + "/FileDcim/DCIM", "not a folder"));
  make_dir(v + "/Broken");
  make_link(elsewhere / "missing", v + "/Broken/DCIM");
  make_dir(v + "/Loop");
  make_link(v + "/Loop/DCIM", v + "/Loop/DCIM");
  make_dir(v + "/lower");
  make_dir(v + "/lower/dcim");
  ASSERT_TRUE(test::write_file(v + "/plain.txt", "x"));
  ASSERT_TRUE(test::write_file(elsewhere / "file", "x"));
  make_link(elsewhere / "file", v + "/LinkToFile");

  nlohmann::json expected = nlohmann::json::array();
  for (const std::string& name : readdir_order(v)) {
    if (!listed.count(name)) continue;
    expected.push_back(
        {{"name", utf8_lossy(name)}, {"root", utf8_lossy(v + "/" + name + "/DCIM")}});
  }
  ASSERT_EQ(expected.size(), listed.size());
  nlohmann::json reply = nlohmann::json::object();
  reply["volumes"] = expected;

  HandlerResult result = list_card_volumes(v);
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.body, write_json(reply));
  // The name that is not UTF-8 comes out with one U+FFFD per bad byte, in
  // both the name and the root.
  const std::string r = "\xEF\xBF\xBD";
  EXPECT_NE(result.body.find(R"({"name":"Card)" + r + r + R"(","root":")" + v + "/Card" + r + r +
                             R"(/DCIM"})"),
            std::string::npos)
      << result.body;
  EXPECT_NE(result.body.find(R"({"name":"LinkToCard","root":")" + v + R"(/LinkToCard/DCIM"})"),
            std::string::npos);
}

TEST(CardVolumes, NamesAreEscapedAsJson) {
  TempDir tmp("lumivex-volumes");
  const std::string name = "q\"b\\t\t\xc3\xa9";
  make_dir(tmp / name);
  make_dir(tmp / (name + "/DCIM"));
  HandlerResult result = list_card_volumes(tmp.path());
  EXPECT_EQ(result.body, R"({"volumes":[{"name":"q\"b\\t\t)"
                         "\xc3\xa9"
                         R"(","root":")" +
                             tmp.path() +
                             R"(/q\"b\\t\t)"
                             "\xc3\xa9"
                             R"(/DCIM"}]})");
}

}  // namespace
}  // namespace lumivex::ingest
