// Process start, before main runs: standard streams that are not open are
// reopened on /dev/null, SIGPIPE is ignored (a write to a closed connection
// fails instead of ending the process), the soft descriptor limit is raised
// to the hard limit, and the main thread is named "main".
//
// process_start.cpp runs prepare_process() from a constructor, so each
// executable lists that file among its own sources. Main thread only.
#pragma once

namespace lumivex::app {

// Reopens standard input, output and error that are not open on /dev/null
// (one descriptor, duplicated as needed); aborts if /dev/null cannot be opened.
void reopen_closed_standard_streams();

// All the steps of the process start, in order.
void prepare_process();

}  // namespace lumivex::app
