// Reading the arguments of the listener commands (event listen, unlisten,
// emit, emit_to; app register_listener, remove_listener): event names,
// callback numbers and listener ids, with refusals that name the member in
// the form of CommandArgs. Pure; callable from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/plugins/command_args.h"

namespace lumivex::shell {

// The largest number a page's script holds exactly (2^53 - 1): the bound of
// callback numbers and listener ids.
inline constexpr std::int64_t MAX_PAGE_INTEGER = 9007199254740991;

// Non-empty, only ASCII letters, digits, "-", "/", ":" and "_".
bool is_event_name(std::string_view name);

ArgResult<std::string> read_event_name(const CommandArgs& args, std::string_view member);
// A callback number from window.__LUMIVEX_INTERNALS__.callback().
ArgResult<std::uint64_t> read_callback_number(const CommandArgs& args, std::string_view member);
// A listener id that listen or register_listener returned.
ArgResult<std::uint64_t> read_listener_id(const CommandArgs& args, std::string_view member);

}  // namespace lumivex::shell
