// The application context: the one record through which the application tells
// the shell who it is and what its pages may do. Built once on the context
// thread (see src/main/app_context.h), moved by value into the shell's builder,
// and read-only from then on. The permission member is moved into the shell's
// PermissionAuthority, which guards it with its own lock.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/acl/permission_authority.h"
#include "shell/acl/url.h"
#include "shell/semantic_version.h"

namespace lumivex::shell {

// Packaging settings of the bundle. Only packaging reads them; the running
// program does not.
struct BundleSettings {
  std::vector<std::string> icons;   // paths relative to the project root
  std::string linux_release = "1";  // release number of Linux packages
  std::string minimum_macos_version = "10.13";
  std::string minimum_ios_version = "14.0";
  std::uint32_t minimum_android_sdk = 24;
  struct Point {
    std::int32_t x;
    std::int32_t y;
  };
  std::uint32_t disk_image_width = 660;
  std::uint32_t disk_image_height = 400;
  Point disk_image_app_position{180, 170};
  Point disk_image_applications_link_position{480, 170};
};

enum class PageBridgeMode { direct, isolated };

struct AppConfiguration {
  std::string product_name;
  std::string version;
  std::string identifier;  // reverse-domain form
  Url front_end_address;
  BundleSettings bundle;
  // Defaults the application relies on: no declared windows, no
  // content-security policy, no tray icon, no plug-in settings, the page API
  // not exposed as a global object, a direct page bridge.
  std::vector<std::string> windows;  // labels of declared windows: none
  std::optional<std::string> content_security_policy;
  bool tray_icon = false;
  std::map<std::string, std::string> plugin_settings;
  bool global_page_api = false;
  PageBridgeMode page_bridge = PageBridgeMode::direct;
};

// Page files compiled into the program. Empty here: the front end is remote.
struct EmbeddedAssets {
  std::map<std::string, std::vector<std::uint8_t>> files;      // asset path -> bytes
  std::map<std::string, std::vector<std::string>> csp_hashes;  // page path -> hashes
  std::vector<std::string> global_csp_hashes;

  // The asset's bytes, or nothing.
  const std::vector<std::uint8_t>* find(std::string_view path) const {
    auto it = files.find(std::string(path));
    return it == files.end() ? nullptr : &it->second;
  }
};

struct PackageInformation {
  std::string name;
  SemanticVersion version;
  std::string_view authors;  // constant data of the program
  std::string_view description;
  std::string_view source_package_name;
};

// Rows top to bottom, each row left to right, RGBA 8 bits each, straight alpha.
struct WindowIcon {
  const std::uint8_t* pixels = nullptr;  // width * height * 4 bytes of constant data
  std::uint32_t width = 32;
  std::uint32_t height = 32;
};

struct AppContext {
  AppConfiguration configuration;
  EmbeddedAssets assets;
  PackageInformation package;
  PermissionState permissions;
  std::optional<WindowIcon> default_window_icon;
  std::optional<WindowIcon> tray_icon;
  PageBridgeMode page_bridge = PageBridgeMode::direct;
  std::optional<std::vector<std::string>> global_page_scripts;
};

}  // namespace lumivex::shell
