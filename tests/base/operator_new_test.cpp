// The executables' operator new: an allocation that cannot be had ends the
// process with the requested size on standard error and SIGABRT, from any
// form of new and on any thread; the nothrow forms answer null.
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Far beyond any address space, yet below the limits of std::vector.
constexpr std::size_t kImpossible = (std::size_t{1} << 62) + 12345;
constexpr const char* kReport = "^memory allocation of 4611686018427400249 bytes failed\n$";

// The size as a run-time value: a new-expression with a constant this large
// does not compile.
std::size_t impossible_count() {
  volatile std::size_t count = kImpossible;
  return count;
}

// Keeps the compiler from dropping an allocation whose result goes unused.
void* volatile sink = nullptr;

class OperatorNewTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(OperatorNewTest, AFailedAllocationReportsTheRequestedSizeAndAborts) {
  struct Case {
    const char* form;
    std::function<void()> allocate;
  };
  const Case cases[] = {
      {"operator new", [] { sink = ::operator new(kImpossible); }},
      {"new[]", [] { sink = new char[impossible_count()]; }},
      {"aligned", [] { sink = ::operator new (kImpossible, std::align_val_t{64}); }},
      {"aligned new[]", [] { sink = ::operator new[](kImpossible, std::align_val_t{4096}); }},
      {"std::vector on another thread",
       [] {
         std::thread worker([] {
           std::vector<char> bytes(kImpossible);
           sink = bytes.data();
         });
         worker.join();
       }},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(c.allocate(), ::testing::KilledBySignal(SIGABRT), kReport) << c.form;
  }
}

bool nothrow_forms_answer_null() {
  void* answers[] = {
      ::operator new(kImpossible, std::nothrow),
      ::operator new[](kImpossible, std::nothrow),
      ::operator new (kImpossible, std::align_val_t{64}, std::nothrow),
      ::operator new[](kImpossible, std::align_val_t{64}, std::nothrow),
      new (std::nothrow) char[impossible_count()],
  };
  bool all_null = true;
  for (void* answer : answers) all_null = all_null && answer == nullptr;
  return all_null;
}

TEST_F(OperatorNewTest, NothrowFormsAnswerNullWithoutAReport) {
  EXPECT_EXIT(std::_Exit(nothrow_forms_answer_null() ? 0 : 1), ::testing::ExitedWithCode(0), "^$");
}

// The new-handler is called before giving up; this one gives up at once.
TEST_F(OperatorNewTest, CallsTheNewHandlerBeforeReporting) {
  EXPECT_EXIT(
      {
        std::set_new_handler([] {
          ssize_t written = ::write(STDERR_FILENO, "handler\n", 8);
          (void)written;
          std::set_new_handler(nullptr);
        });
        sink = ::operator new(kImpossible);
      },
      ::testing::KilledBySignal(SIGABRT),
      "^handler\nmemory allocation of 4611686018427400249 bytes failed\n$");
}

TEST_F(OperatorNewTest, OrdinaryAllocationsWorkInEveryForm) {
  void* none = ::operator new(0);
  EXPECT_NE(none, nullptr);
  ::operator delete(none);
  for (std::size_t alignment : {std::size_t{1}, std::size_t{64}, std::size_t{4096}}) {
    void* aligned = ::operator new (100, std::align_val_t{alignment});
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(aligned) % alignment, 0u) << alignment;
    ::operator delete (aligned, std::align_val_t{alignment});
  }
  struct alignas(128) Wide {
    char bytes[128];
  };
  auto* wide = new Wide[3];
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide) % 128, 0u);
  delete[] wide;
  std::string text(1000, 'x');
  EXPECT_EQ(text.size(), 1000u);
}

}  // namespace
