// Who calls a command: taken from the engine, never from the page. The
// bridge makes one for each page call; the permission authority decides on
// it, and the plug-in that handles the call keeps it to answer the page
// later (its callbacks, its objects). A plain value, usable on any thread.
#pragma once

#include <string>

namespace lumivex::shell {

struct Caller {
  std::string window;   // the label of the calling web view's window
  std::string webview;  // the label of the calling web view
  // The origin of the calling frame's document ("https://app.example:8443"),
  // as the call proved it with its seal; empty when it proved none (an
  // unknown remote page).
  std::string origin = {};
};

}  // namespace lumivex::shell
