// Opening an image file that a page names, without ever waiting in open(): a
// named pipe with no writer would otherwise hold the calling thread until
// some program writes to it. Only regular files are let through.
//
// Any thread.
#pragma once

#include <string>

#include <tl/expected.hpp>

namespace lumivex::shell {

// A descriptor of the regular file at `path`, open for blocking reads; the
// caller closes it. Refused with "cannot read image file `{path}`: " and the
// system's reason, or "not a regular file but a named pipe" ("a character
// device", "a block device", "a socket", "a folder").
tl::expected<int, std::string> open_image_file(const std::string& path);

}  // namespace lumivex::shell
