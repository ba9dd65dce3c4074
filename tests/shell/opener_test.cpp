#include "shell/opener.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace lumivex::shell {
namespace {

std::string wait_for_file(const std::string& path) {
  for (int i = 0; i < 200; ++i) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    if (text.str().find("done\n") != std::string::npos) return text.str();
    usleep(10'000);
  }
  return {};
}

TEST(StartDetached, RunsTheProgramOutsideOurProcessTreeOnDevNull) {
  test::TempDir dir("lumivex-opener");
  std::string script = dir / "probe";
  std::string out = dir / "out.txt";
  // A descriptor of ours without close-on-exec must not reach the program.
  int inherited[2];
  ASSERT_EQ(::pipe(inherited), 0);
  std::string leaked = std::to_string(inherited[1]);
  // Records its argument, its parent, its standard streams and that descriptor.
  // $(...) reads the descriptors of the script's shell before any redirection.
  ASSERT_TRUE(test::write_file(script, "#!/bin/sh\nr=\"arg=$1 ppid=$PPID\"\nfor fd in 0 1 2 " +
                                           leaked +
                                           "; do r=\"$r fd$fd=$(readlink /proc/$$/fd/$fd)\"; done\n"
                                           "echo \"$r done\" > '" +
                                           out + "'\n"));
  ::chmod(script.c_str(), 0755);
  ASSERT_TRUE(start_detached(script, "tel:12345"));
  std::string text = wait_for_file(out);
  EXPECT_NE(text.find("arg=tel:12345 "), std::string::npos) << text;
  EXPECT_EQ(text.find("ppid=" + std::to_string(::getpid()) + " "), std::string::npos) << text;
  for (const char* fd : {"fd0=/dev/null", "fd1=/dev/null", "fd2=/dev/null"}) {
    EXPECT_NE(text.find(fd), std::string::npos) << text;
  }
  EXPECT_NE(text.find("fd" + leaked + "= done"), std::string::npos) << text;
  ::close(inherited[0]);
  ::close(inherited[1]);
}

// The application ignores SIGPIPE and its threads may block signals; the
// opener must start as a fresh program would, as must what it starts in turn.
TEST(StartDetached, StartsTheProgramWithDefaultSignalsAndNoneBlocked) {
  test::TempDir dir("lumivex-opener");
  std::string script = dir / "probe";
  std::string out = dir / "out.txt";
  // Reports its dispositions and mask, inherited through exec. Perl keeps the
  // mask it found (a shell would clear it first) and ignores only SIGFPE
  // (bit 0x80) of its own accord.
  ASSERT_TRUE(test::write_file(script,
                               "#!/usr/bin/perl\nopen(my $in, '<', '/proc/self/status');\n"
                               "open(my $out, '>', '" +
                                   out +
                                   "');\n"
                                   "print $out grep(/^Sig(Ign|Blk):/, <$in>), \"done\\n\";\n"));
  ::chmod(script.c_str(), 0755);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old_pipe {
  }, old_usr1{};
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &old_pipe), 0);
  ASSERT_EQ(::sigaction(SIGUSR1, &ignore, &old_usr1), 0);
  tl::expected<void, std::string> started;
  // Started from a thread that blocks signals, as the shell's workers may.
  std::thread starter([&] {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGUSR2);
    sigaddset(&blocked, SIGCHLD);
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    started = start_detached(script, "https://example.com");
  });
  starter.join();
  ::sigaction(SIGPIPE, &old_pipe, nullptr);
  ::sigaction(SIGUSR1, &old_usr1, nullptr);
  ASSERT_TRUE(started) << started.error();
  std::string text = wait_for_file(out);
  EXPECT_EQ(text, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000080\ndone\n");
}

TEST(StartDetached, ReportsAProgramThatCannotStart) {
  auto missing = start_detached("/nonexistent/opener", "https://example.com");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "failed to start /nonexistent/opener: No such file or directory (os error 2)");
  auto not_on_path = start_detached("lumivex-no-such-opener", "https://example.com");
  ASSERT_FALSE(not_on_path);
  EXPECT_NE(not_on_path.error().find("(os error 2)"), std::string::npos);
}

TEST(StartDetached, RefusesAnArgumentThatCannotBePassedWhole) {
  test::TempDir dir("lumivex-opener");
  std::string script = dir / "probe";
  std::string out = dir / "out.txt";
  ASSERT_TRUE(test::write_file(script, "#!/bin/sh\necho \"$1\" > '" + out + "'\n"));
  ::chmod(script.c_str(), 0755);
  // A program's argument ends at the first NUL byte: the program would get
  // only the part before it, not the address that was checked.
  auto started = start_detached(script, std::string("https://ab\0cd", 13));
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "failed to start " + script + ": the argument holds a NUL byte");
  usleep(100'000);
  EXPECT_FALSE(std::ifstream(out).good());
}

TEST(StartDetached, SystemOpenerIsXdgOpenHere) { EXPECT_EQ(system_opener_program(), "xdg-open"); }

}  // namespace
}  // namespace lumivex::shell
