/*
 * Lists the core:tray command names for the permission catalogue, with no handlers attached; every
 * entry carries true, the flag that the other plug-ins' rows set for their default set.
 */
#include "shell/plugins/tray_commands.h"

namespace lumivex::shell {

const CommandNamespace& tray_commands() {
  // Built on the first call and kept for the process; every caller gets a reference to this one
  // static object.
  static const CommandNamespace space{"core:tray",
                                      {
                                          {"new", true},
                                          {"get_by_id", true},
                                          {"remove_by_id", true},
                                          {"set_icon", true},
                                          {"set_menu", true},
                                          {"set_tooltip", true},
                                          {"set_title", true},
                                          {"set_visible", true},
                                          {"set_temp_dir_path", true},
                                          {"set_icon_as_template", true},
                                          {"set_icon_with_as_template", true},
                                          {"set_show_menu_on_left_click", true},
                                      }};
  return space;
}

}  // namespace lumivex::shell
