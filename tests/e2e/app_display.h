// Test support for the application's end-to-end tests: a private X server.
//
// XvfbDisplay starts Xvfb on a free display number (Xvfb picks it and reports
// it through -displayfd) with one screen, 1920x1080 unless given another
// "WIDTHxHEIGHTxDEPTH", and stops it when the object goes away. Use from one
// test thread.
#pragma once

#include <sys/types.h>

#include <string>

namespace lumivex::test {

class XvfbDisplay {
 public:
  XvfbDisplay() : XvfbDisplay("1920x1080x24") {}
  explicit XvfbDisplay(const std::string& screen);
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  bool started() const { return !name_.empty(); }
  const std::string& name() const { return name_; }  // ":N"

 private:
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace lumivex::test
