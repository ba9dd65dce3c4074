/*
 * Tests the steps the scan handler combines. query_root picks the raw root value out of the
 * target, decode_query_value percent-decodes it, normalise_root resolves dot segments, and
 * root_allowed decides whether the root may be scanned. handle_scan answers 400 with one fixed
 * message for any refused root, or 200 with the listed files, and scan_reply_json must match the
 * JSON writer byte for byte.
 */
#include "ingest/scan_request.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "ingest/json_writer.h"
#include "scan_fixture_dir.h"

namespace lumivex::ingest {
namespace {

using testing::ScanFixtureDir;
using testing::set_mtime;
using testing::write_file;

// The single 400 body for every refused root, whatever the reason.
const std::string kRootError = R"({"message":"root must be a /Volumes path"})";

// Only a parameter named exactly "root" counts, starting after the first '?' or after an '&'. Its
// value runs to the next '&' or '?', a bare name gives an empty value, and the first occurrence
// wins even when it is empty. Text after a later '?' is not read as a new parameter, so
// "/scan?x=1?root=/Volumes/CARD" has no root.
TEST(QueryRoot, Table) {
  struct Case {
    std::string target;
    std::optional<std::string> root;
  } cases[] = {
      {"/scan", std::nullopt},
      {"/scan?", std::nullopt},
      {"/scan?x=1", std::nullopt},
      {"/scan?root", ""},
      {"/scan?root=", ""},
      {"/scan?root&root=/Volumes/CARD/DCIM", ""},
      {"/scan?x=1&root=/Volumes/CARD/DCIM&y=2", "/Volumes/CARD/DCIM"},
      {"/scan?root=/Volumes/CARD/DCIM?x=1", "/Volumes/CARD/DCIM"},
      {"/scan?x=1?root=/Volumes/CARD", std::nullopt},
      {"/scan?root=a=b=c", "a=b=c"},
      {"/scan?&&root=x", "x"},
      {"/scan?ROOT=/Volumes/CARD", std::nullopt},
      {"/scan?r%6Fot=/Volumes/CARD", std::nullopt},
      {"/scan?roots=/Volumes/CARD", std::nullopt},
      {"/scan?root=first&root=second", "first"},
      {"/scanner?root=/Volumes/CARD", "/Volumes/CARD"},
      {"?root=x", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    auto root = query_root(c.target);
    if (c.root) {
      ASSERT_TRUE(root);
      EXPECT_EQ(std::string(*root), *c.root);
    } else {
      EXPECT_FALSE(root);
    }
  }
}

// '+' becomes a space, and %XX is decoded with either hex case. A '%' without two hex digits after
// it stays literal, so "%%41" gives "%A". "%FF" and the truncated "%E2%82" each become one U+FFFD,
// and %00 yields a real NUL byte.
TEST(DecodeQueryValue, Table) {
  struct Case {
    std::string raw;
    std::string decoded;
  } cases[] = {
      {"", ""},
      {"%2FVolumes%2FEOS+DIGITAL%2FDCIM", "/Volumes/EOS DIGITAL/DCIM"},
      {"%2B", "+"},
      {"a+b", "a b"},
      {"%2541", "%41"},
      {"%zz", "%zz"},
      {"%4", "%4"},
      {"%", "%"},
      {"%%41", "%A"},
      {"%4a%4A", "JJ"},
      {"%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
      {"%FF", "\xEF\xBF\xBD"},
      {"%E2%82", "\xEF\xBF\xBD"},
      {"%00", std::string("\0", 1)},
      {"%+41", "% 41"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(decode_query_value(c.raw), c.decoded);
  }
}

// Repeated slashes and "." parts drop out, ".." removes the part before it and stops at the top,
// and a trailing slash goes except for "/" itself. In relative input a ".." with nothing to remove
// is dropped, so "a/../.." gives "". Names such as "..." or "..b" are kept.
TEST(NormaliseRoot, Table) {
  struct Case {
    std::string decoded;
    std::string normalised;
  } cases[] = {
      {"/Volumes/CARD/DCIM/", "/Volumes/CARD/DCIM"},
      {"/Volumes/", "/Volumes"},
      {"/Volumes/CARD/../../Users", "/Users"},
      {"/Volumes/./CARD//DCIM", "/Volumes/CARD/DCIM"},
      {"/../../..", "/"},
      {"/", "/"},
      {"", ""},
      {"a/../..", ""},
      {"../a", "a"},
      {"a/./b/", "a/b"},
      {"//Volumes//CARD", "/Volumes/CARD"},
      {"/tmp/lumivex-fake-card/../../etc", "/etc"},
      {"/a/.../b", "/a/.../b"},
      {"/a/..b/c", "/a/..b/c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.decoded);
    EXPECT_EQ(normalise_root(c.decoded), c.normalised);
  }
}

// A root is allowed when it begins with the 9 bytes "/Volumes/", case sensitive, or when it
// contains "lumivex-fake-card" anywhere, relative paths included.
TEST(RootAllowed, Table) {
  struct Case {
    std::string root;
    bool allowed;
  } cases[] = {
      {"/Volumes/CARD/DCIM", true},
      {"/Volumes/x", true},
      {"/Volumes", false},
      {"/Volumes/", true},  // not produced by normalisation, but 9 bytes
      {"/volumes/CARD", false},
      {"/VolumesX/CARD", false},
      {"/Users", false},
      {"/tmp/lumivex-fake-card", true},
      {"/tmp/lumivex-fake-cards/roll1", true},
      {"/tmp/lumivex-fake/-card", false},
      {"rel/lumivex-fake-card", true},
      {"lumivex-fake-car", false},
      {"/etc", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    EXPECT_EQ(root_allowed(c.root), c.allowed);
  }
}

// Each target is refused after decoding and normalising. "/Volumes/" becomes "/Volumes", which
// fails the prefix rule, and the ".." forms resolve to "/Users" and "/etc".
TEST(HandleScan, RefusedTargets) {
  const std::string targets[] = {
      "/scan",
      "/scan?",
      "/scan?x=1",
      "/scan?root",
      "/scan?root=",
      "/scan?root&root=/Volumes/CARD/DCIM",
      "/scan?ROOT=/Volumes/CARD",
      "/scan?r%6Fot=/Volumes/CARD",
      "/scan?root=/Volumes",
      "/scan?root=/Volumes/",
      "/scan?root=/Volumes/CARD/../../Users",
      "/scan?root=/volumes/CARD",
      "/scan?root=/tmp/lumivex-fake-card/../../etc",
  };
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    HandlerResult result = handle_scan(target);
    EXPECT_EQ(result.status, 400);
    EXPECT_EQ(result.body, kRootError);
  }
}

// A root that passes the check but does not exist is answered 200 with an empty list, not with an
// error; this holds even for the "/scanner" target with an extra '?'.
TEST(HandleScan, MissingCardGivesEmptyList) {
  for (const char* target :
       {"/scan?root=/Volumes/NOSUCHCARD", "/scanner?root=/Volumes/NOSUCHCARD/DCIM?x=1"}) {
    HandlerResult result = handle_scan(target);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, R"({"files":[]})");
  }
}

TEST(HandleScan, ScansAFakeCard) {
  ScanFixtureDir card;
  testing::make_dir(card / "DCIM");
  testing::make_dir(card / "DCIM/\xC3\xA9t\xC3\xA9");
  write_file(card / "DCIM/\xC3\xA9t\xC3\xA9/A \"q\".MOV", "abc");
  set_mtime(card / "DCIM/\xC3\xA9t\xC3\xA9/A \"q\".MOV", 1700000000, 250'000'000);
  std::string encoded;
  // Encodes only the slashes of the temporary path, so decoding must restore them.
  for (char c : card.path()) encoded += c == '/' ? std::string("%2F") : std::string(1, c);
  // Normalisation must remove the added "%2F.%2F" and the trailing "%2F", and "&x=1" must end the
  // value.
  HandlerResult result =
      handle_scan("/scan?root=" + encoded + "%2F.%2FDCIM%2F%C3%A9t%C3%A9%2F&x=1");
  EXPECT_EQ(result.status, 200);
  // The reply escapes the quotes in the name and joins 1700000000 s and 250,000,000 ns into
  // 1700000000250 ms.
  EXPECT_EQ(result.body,
            "{\"files\":[{\"kind\":\"video\",\"name\":\"A \\\"q\\\".MOV\",\"path\":\"" +
                card.path() +
                "/DCIM/\xC3\xA9t\xC3\xA9/A \\\"q\\\".MOV\",\"size\":3,"
                "\"takenAt\":1700000000250}]}");
}

TEST(HandleScan, RootWithNulByteScansNothing) {
  // The marker after a NUL byte must not let the folder before it be scanned.
  ScanFixtureDir plain("lumivex-plain-");
  write_file(plain / "secret.mov", "x");
  // The decoded root holds a NUL byte followed by the marker. It is not refused, yet the plain
  // folder's secret.mov must not be listed.
  for (std::string tail : {"%00lumivex-fake-card", "%00/lumivex-fake-card"}) {
    SCOPED_TRACE(tail);
    HandlerResult result = handle_scan("/scan?root=" + plain.path() + tail);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, R"({"files":[]})");
  }
}

// nlohmann::json objects keep their keys sorted, so the hand-written reply must match that key
// order and the escaping, including the extreme size and takenAt values.
TEST(ScanReplyJson, SameBytesAsTheJsonWriter) {
  std::vector<MediaFile> files = {
      {MediaKind::photo, "a\"\\\n\x01\x7F\xC3\xA9.CR2", "/V/a\"\\\n\x01\x7F\xC3\xA9.CR2",
       18446744073709551615u, -62198755200000},
      {MediaKind::video, "\xEF\xBF\xBD.mov", "/V/\xEF\xBF\xBD.mov", 0, 0},
      {MediaKind::photo, "\xF0\x9F\x93\xB7.nef", "/V/\xF0\x9F\x93\xB7.nef", 25, INT64_MAX},
  };
  nlohmann::json array = nlohmann::json::array();
  for (const MediaFile& f : files) {
    array.push_back({{"kind", std::string(media_kind_text(f.kind))},
                     {"name", f.name},
                     {"path", f.path},
                     {"size", f.size},
                     {"takenAt", f.taken_at}});
  }
  EXPECT_EQ(scan_reply_json(files), write_json(nlohmann::json{{"files", array}}));
  // With no files the reply still carries the files key, holding an empty array.
  EXPECT_EQ(scan_reply_json({}), R"({"files":[]})");
}

}  // namespace
}  // namespace lumivex::ingest
