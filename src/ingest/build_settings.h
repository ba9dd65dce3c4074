// Build settings of the ingest companion. Fixed when the program is built:
// the application reads no option, file or variable of its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "product/version.h"

namespace lumivex::ingest {

inline constexpr std::string_view INGEST_HOST = "127.0.0.1";
inline constexpr std::uint16_t INGEST_PORT = 47821;
inline constexpr int INGEST_LISTEN_BACKLOG = 128;

inline constexpr std::string_view INGEST_APP_ID = "lumivex-ingest";
inline constexpr std::string_view APP_VERSION = product::VERSION;  // config/lumivex.json

// Origin allow-list (https only, besides the loopback hosts).
inline constexpr std::string_view PRODUCT_DOMAIN = "lumivex.studio";
inline constexpr std::array<std::string_view, 1> EXTRA_ORIGIN_HOSTS = {"lumivex-web.pages.dev"};

inline constexpr std::string_view VOLUMES_DIR = "/Volumes";
inline constexpr std::string_view DCIM_DIR = "DCIM";
inline constexpr std::string_view FAKE_CARD_MARKER = "lumivex-fake-card";

// Dropbox content-upload API.
inline constexpr std::string_view DROPBOX_API_HOST = "content.dropboxapi.com";
inline constexpr std::size_t UPLOAD_CHUNK_SIZE = 8 * 1024 * 1024;

}  // namespace lumivex::ingest
