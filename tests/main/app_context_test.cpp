/*
 * Checks the AppContext from build_app_context. It covers the product configuration and front-end
 * address parts, the shell defaults the application relies on, the absence of embedded assets, and
 * the package and About values. It also checks the 32 by 32 window icon, a test build aimed at
 * another front end, and that the bundle icon files match the sizes in their names. context()
 * builds the shared context once in a function-local static, and the tests only read it.
 */
#include "main/app_context.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "main/build_configuration.h"
#include "product/version.h"

namespace lumivex::app {
namespace {

const shell::AppContext& context() {
  // Function-local static: built on the first call and reused by every later test in this file.
  static const shell::AppContext built = build_app_context({});
  return built;
}

TEST(AppContext, Configuration) {
  const auto& configuration = context().configuration;
  EXPECT_EQ(configuration.product_name, "Lumivex");
  EXPECT_EQ(configuration.version, product::VERSION);
  EXPECT_EQ(configuration.identifier, "com.lumivex.desktop");
  const auto& address = configuration.front_end_address;
  EXPECT_EQ(address.href(), "https://app.lumivex.studio/");
  // The href is 27 bytes, with no port, query, fragment or user part, as the checks below confirm
  // field by field.
  EXPECT_EQ(address.href().size(), 27u);
  EXPECT_EQ(address.scheme, "https");
  EXPECT_EQ(address.host, "app.lumivex.studio");
  EXPECT_FALSE(address.port);
  EXPECT_EQ(address.path, "/");
  EXPECT_FALSE(address.query);
  EXPECT_FALSE(address.fragment);
  EXPECT_TRUE(address.username.empty());
  EXPECT_EQ(configuration.bundle.icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                      "icons/128x128@2x.png", "icons/icon.icns"}));
}

TEST(AppContext, ShellDefaultsThatTheApplicationRelyOn) {
  const auto& configuration = context().configuration;
  EXPECT_EQ(configuration.bundle.linux_release, "1");
  EXPECT_EQ(configuration.bundle.minimum_macos_version, "10.13");
  EXPECT_EQ(configuration.bundle.minimum_ios_version, "14.0");
  EXPECT_EQ(configuration.bundle.minimum_android_sdk, 24u);
  EXPECT_EQ(configuration.bundle.disk_image_width, 660u);
  EXPECT_EQ(configuration.bundle.disk_image_height, 400u);
  EXPECT_EQ(configuration.bundle.disk_image_app_position.x, 180);
  EXPECT_EQ(configuration.bundle.disk_image_applications_link_position.x, 480);
  EXPECT_TRUE(configuration.windows.empty());
  EXPECT_FALSE(configuration.content_security_policy);
  EXPECT_FALSE(configuration.tray_icon);
  EXPECT_TRUE(configuration.plugin_settings.empty());
  EXPECT_FALSE(configuration.global_page_api);
  EXPECT_EQ(configuration.page_bridge, shell::PageBridgeMode::direct);
  EXPECT_FALSE(context().tray_icon);
  EXPECT_EQ(context().page_bridge, shell::PageBridgeMode::direct);
  EXPECT_FALSE(context().global_page_scripts);
}

TEST(AppContext, NoEmbeddedAssets) {
  const auto& assets = context().assets;
  EXPECT_TRUE(assets.files.empty());
  EXPECT_TRUE(assets.csp_hashes.empty());
  EXPECT_TRUE(assets.global_csp_hashes.empty());
  // find returns nullptr for every probe, including the empty path and index.html with or without
  // a leading slash.
  for (const char* path : {"", "/", "index.html", "/index.html"}) {
    EXPECT_EQ(assets.find(path), nullptr) << path;
  }
}

TEST(AppContext, PackageInformationAndAboutValues) {
  const auto& package = context().package;
  EXPECT_EQ(package.name, "Lumivex");
  // package.version is the parsed product::VERSION, and text() gives back the same string, which
  // the About item shows.
  EXPECT_EQ(package.version, shell::parse_semantic_version(product::VERSION).value());
  EXPECT_EQ(package.version.text(), product::VERSION);
  EXPECT_EQ(package.description, "Lumivex \xE2\x80\x94 the operating system for real estate media");
  // 54 counts bytes, not characters, because the description holds a multi-byte UTF-8 sequence.
  EXPECT_EQ(package.description.size(), 54u);
  EXPECT_FALSE(package.authors.empty());
  EXPECT_EQ(package.source_package_name, "lumivex");
  // The About item shows the product name and the version.
  EXPECT_EQ(context().configuration.product_name, "Lumivex");
  EXPECT_EQ(context().configuration.version, package.version.text());
}

TEST(AppContext, WindowIconIs32By32StraightAlphaWithClearCorners) {
  ASSERT_TRUE(context().default_window_icon);
  const auto& icon = *context().default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // 4096 = 32 × 32 pixels × 4 bytes. The icon points at the build table itself rather than at a
  // copy.
  EXPECT_EQ(build_configuration::WINDOW_ICON_PIXELS.size(), 4096u);
  EXPECT_EQ(icon.pixels, build_configuration::WINDOW_ICON_PIXELS.data());
  // Alpha byte of pixel (x, y) is at ((y * 32) + x) * 4 + 3; for (16, 16) that is (512 + 16) * 4 +
  // 3 = 2115.
  auto alpha = [&](int x, int y) { return icon.pixels[(y * 32 + x) * 4 + 3]; };
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) {
    EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
  }
  EXPECT_EQ(alpha(16, 16), 255);
  // Straight alpha: a partly covered edge pixel keeps its full colour, brighter than its alpha.
  bool straight = false;
  // With premultiplied alpha no colour channel could exceed alpha. One pixel with alpha in 1..127
  // and a brighter channel shows that the data is straight alpha.
  for (std::size_t i = 0; i < 4096; i += 4) {
    const std::uint8_t* p = icon.pixels + i;
    if (p[3] > 0 && p[3] < 128 && std::max({p[0], p[1], p[2]}) > p[3]) straight = true;
  }
  EXPECT_TRUE(straight);
}

TEST(AppContext, AnotherFrontEndForTests) {
  // The context must still work after a move: the address and the 93 grants survive it.
  shell::AppContext moved = build_app_context_for("http://127.0.0.1:8123/app", {});
  shell::AppContext local = std::move(moved);
  EXPECT_EQ(local.configuration.front_end_address.href(), "http://127.0.0.1:8123/app");
  EXPECT_EQ(local.permissions.grants.size(), 93u);
  // With a local http front end, other paths on its origin classify as local, and the usual
  // product address becomes remote. Window commands from that origin are still granted in main.
  shell::PermissionAuthority authority(std::move(local.permissions),
                                       local.configuration.front_end_address);
  EXPECT_EQ(authority.classify_page("http://127.0.0.1:8123/other?x"), shell::PageKind::local);
  EXPECT_EQ(authority.classify_page("https://app.lumivex.studio/"), shell::PageKind::remote);
  EXPECT_TRUE(
      authority.check("plugin:window|title",
                      {.window = "main", .webview = "main", .origin = "http://127.0.0.1:8123/"}));
}

TEST(AppContextDeathTest, InvalidFrontEndAddressStops) {
  // An address that cannot be parsed ends the process with this message instead of returning.
  EXPECT_DEATH(build_app_context_for("not a url", {}), "invalid front-end address");
}

std::string read_source_file(const std::string& relative) {
  // A missing file reads as an empty string, which the size assertions then catch.
  std::ifstream in(std::string(LUMIVEX_SOURCE_DIR) + "/" + relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads four bytes from `at` as an unsigned big-endian number; bytes 00 00 00 20 give 32. The
// caller must ensure at + 4 does not exceed the size.
std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

TEST(AppContext, BundleIconFilesMatchTheirNames) {
  // A PNG starts with an 8-byte signature and then the IHDR chunk. Width and height are at offsets
  // 16 and 20, and the colour type is at 25, where 6 means RGBA. The @2x file is 256 pixels.
  const std::pair<const char*, std::uint32_t> pngs[] = {
      {"icons/32x32.png", 32}, {"icons/128x128.png", 128}, {"icons/128x128@2x.png", 256}};
  for (auto [path, size] : pngs) {
    SCOPED_TRACE(path);
    std::string png = read_source_file(path);
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(big_endian(png, 16), size);
    EXPECT_EQ(big_endian(png, 20), size);
    EXPECT_EQ(png[25], 6);  // RGBA
  }
  std::string icns = read_source_file("icons/icon.icns");
  ASSERT_GT(icns.size(), 8u);
  EXPECT_EQ(icns.substr(0, 4), "icns");
  // An icns file begins with its 4-byte tag and a big-endian total length that must equal the
  // file's size.
  EXPECT_EQ(big_endian(icns, 4), icns.size());
}

}  // namespace
}  // namespace lumivex::app
