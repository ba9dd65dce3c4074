// Root authorities for the HTTPS client: the public set built into the program
// (Mozilla's roots, embedded at build time) or a PEM file named by the
// developer harness. Pure, callable from any thread.
#pragma once

#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace lumivex::https {

// The built-in PEM text; it lives for the whole process.
std::string_view builtin_root_authorities();

// Reads a PEM file of root authorities. The failure text is
// "{path}: {description} (os error {number})" or "{path}: no certificate".
tl::expected<std::string, std::string> read_root_authorities(const std::string& path);

}  // namespace lumivex::https
