// The parallel search frame, and whole Jones and Parashar searches run
// through it without R: a scripted host stands in for the R session.
#include <gtest/gtest.h>
#include <omp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "binomial_oracle.h"
#include "jones_search.h"
#include "original_outputs.h"
#include "parashar_search.h"
#include "search_arena.h"
#include "search_frame.h"
#include "search_test_support.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

using search_tests::ScriptedHost;
using tarnwick::original_options;
using tarnwick::write_original;
using tarnwick::SearchControl;
using tarnwick::SearchOutcome;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Searches one outer index with the test's own record.
using SearchOneIndex = void (*)(std::int64_t index, SearchControl& control,
                                const void* record);

// Runs the frame over outer indices 0..bound with one best design, starting
// from the bound *best; *best ends as the EN of the design kept, or as it
// was when none was.
SearchOutcome run_frame(std::int64_t bound, const int* nthreads, double* best,
                        tarnwick::Host& host, SearchOneIndex search_one,
                        const void* record,
                        std::vector<tarnwick::SizeSlot>* kept = nullptr) {
  tarnwick::SearchWork work;
  work.outer_bound = bound;
  work.search_one = [=](std::int64_t index, SearchControl& control) {
    search_one(index, control, record);
  };
  tarnwick::RunOptions options;
  options.nthreads = *nthreads;
  options.bound = *best;
  tarnwick::SearchRun run = tarnwick::run_search(work, options, host);
  if (run.slots[0].found) *best = run.slots[0].design.EN;
  if (kept != nullptr) *kept = run.slots;
  return run.outcome;
}

std::string kernel_text(const char* function, int line, const char* message) {
  return std::string("SCYTHE_INVALID ARGUMENT in distributions.h, ") + function +
         ", " + std::to_string(line) + ": " + message + "!";
}
const std::string kPbinomText =
    kernel_text("pbinom", PBINOM_RATE_CHECK_LINE, "p not in [0,1]");
const std::string kDbinomText =
    kernel_text("dbinom", DBINOM_RATE_CHECK_LINE, "p not in [0, 1]");

// The figures a search reported for a design are the enumerated ones, and
// the design meets alpha and 1 - beta.
void expect_reported(const oracle::DesignFigures& f, double typeI_error, double power,
                     double EN, double PET, double alpha, double beta) {
  EXPECT_NEAR(typeI_error, static_cast<double>(f.typeI_error), 1e-12);
  EXPECT_NEAR(power, static_cast<double>(f.power), 1e-12);
  EXPECT_NEAR(EN, static_cast<double>(f.EN), 1e-10);
  EXPECT_NEAR(PET, static_cast<double>(f.PET), 1e-12);
  EXPECT_LE(typeI_error, alpha);
  EXPECT_GE(power, 1 - beta);
}

// ---------------------------------------------------------------------------
// One call of each family, its arguments held by value as R would pass them.
// Outputs start at -7 so that a write shows; EN starts at 0 (no bound).

struct JonesCall {
  double alpha = 0.1, beta = 0.2, p0 = 0.2, p1 = 0.5, p2 = 0.5, prop2 = 0.5;
  int nmax = 40, r11 = 2, r21 = 2, n11 = 8, n21 = 8;
  int n2both = -7, r1 = -7, r2 = -7, n22s = -7, r2s = -7;
  double typeI_error = -7, power = -7, PET = -7, EN = 0;
  int nthreads = 1;

  // Runs the search and writes its outputs as Djones does.
  SearchOutcome run(tarnwick::Host& host) {
    const tarnwick::JonesSetting setting{alpha, beta, p0,  p1,  p2, prop2,
                                         nmax,  r11,  r21, n11, n21};
    const tarnwick::JonesRun run = tarnwick::run_jones(setting, original_options(nthreads, EN), host);
    if (run.stage1_formed) PET = run.PET;
    int* const outputs[5] = {&n2both, &r1, &r2, &n22s, &r2s};
    write_original(run, outputs, typeI_error, power, EN);
    return run.outcome;
  }

  // The outputs describe one admissible design within nmax: its figures,
  // recomputed by enumeration, are the ones reported.
  void expect_admissible_design() const {
    SCOPED_TRACE("Jones design n2both " + std::to_string(n2both) + ", r1 " +
                 std::to_string(r1) + ", r2 " + std::to_string(r2) + ", n22s " +
                 std::to_string(n22s) + ", r2s " + std::to_string(r2s));
    ASSERT_GE(n2both, 0);
    ASSERT_GE(n22s, 0);
    EXPECT_LE(n11 + n21 + std::max(n2both, n22s), nmax);
    const long long n12 = std::llround(n2both * (1 - prop2));  // halves away from 0
    const oracle::DesignFigures f = oracle::jones_design(
        p0, p1, p2, n11, n21, r11, r21, n12, n2both - n12, r1, r2, n22s, r2s);
    expect_reported(f, typeI_error, power, EN, PET, alpha, beta);
  }
};

struct ParasharCall {
  double alpha = 0.2, beta = 0.2, p0 = 0.1, p1 = 0.5, p2 = 0.5;
  int nmax = 12;
  int r11 = -7, r21 = -7, n11 = -7, n21 = -7, r2s = -7, N2s = -7, r1 = -7,
      r2 = -7, N1 = -7, N2 = -7;
  double typeI_error = -7, power = -7, PET = -7, EN = 0;
  int nthreads = 1;

  // Runs the search and writes its outputs as Dparashar does.
  SearchOutcome run(tarnwick::Host& host) {
    const tarnwick::ParasharSetting setting{alpha, beta, p0, p1, p2, nmax};
    const tarnwick::SearchRun run =
        tarnwick::run_parashar(setting, original_options(nthreads, EN), host);
    int* const outputs[10] = {&r11, &r21, &n11, &n21, &r2s, &N2s, &r1, &r2, &N1, &N2};
    if (write_original(run, outputs, typeI_error, power, EN)) PET = run.slots[0].design.PET;
    return run.outcome;
  }

  void expect_admissible_design() const {
    SCOPED_TRACE("Parashar design r11 " + std::to_string(r11) + ", r21 " +
                 std::to_string(r21) + ", n11 " + std::to_string(n11) +
                 ", n21 " + std::to_string(n21) + ", r2s " + std::to_string(r2s) +
                 ", N2s " + std::to_string(N2s) + ", r1 " + std::to_string(r1) +
                 ", r2 " + std::to_string(r2) + ", N1 " + std::to_string(N1) +
                 ", N2 " + std::to_string(N2));
    ASSERT_GE(n11, 0);
    ASSERT_GE(N1, n11);
    EXPECT_LE(std::max(N2s + n11, N1 + N2), nmax);
    const oracle::DesignFigures f = oracle::parashar_design(
        p0, p1, p2, r11, r21, n11, n21, r2s, N2s, r1, r2, N1, N2);
    expect_reported(f, typeI_error, power, EN, PET, alpha, beta);
  }
};

enum class Family { jones, parashar };
// `tiny` is a case whose outer loop is short (8 or 6), found in milliseconds.
enum class Size { standard, tiny };

struct Search {
  Family family;
  JonesCall jones;
  ParasharCall parashar;

  Search(Family f, Size size = Size::standard) : family(f) {
    if (size == Size::tiny) {
      jones.alpha = parashar.alpha = 0.3;
      jones.beta = parashar.beta = 0.3;
      jones.p0 = parashar.p0 = 0.1;
      jones.p1 = jones.p2 = parashar.p1 = parashar.p2 = 0.6;
      jones.nmax = 8;
      jones.r11 = jones.r21 = 1;
      jones.n11 = jones.n21 = 2;
      parashar.nmax = 6;
    }
  }
  void set_threads(int n) { jones.nthreads = parashar.nthreads = n; }
  SearchOutcome run(tarnwick::Host& host) {
    return family == Family::jones ? jones.run(host) : parashar.run(host);
  }
  double EN() const { return family == Family::jones ? jones.EN : parashar.EN; }
  // Every output the same, bit for bit.
  bool same_outputs(const Search& o) const {
    if (family == Family::jones) {
      const JonesCall &a = jones, &b = o.jones;
      return a.n2both == b.n2both && a.r1 == b.r1 && a.r2 == b.r2 && a.n22s == b.n22s &&
             a.r2s == b.r2s && same_bits(a.typeI_error, b.typeI_error) &&
             same_bits(a.power, b.power) && same_bits(a.PET, b.PET) && same_bits(a.EN, b.EN);
    }
    const ParasharCall &a = parashar, &b = o.parashar;
    return a.r11 == b.r11 && a.r21 == b.r21 && a.n11 == b.n11 && a.n21 == b.n21 &&
           a.r2s == b.r2s && a.N2s == b.N2s && a.r1 == b.r1 && a.r2 == b.r2 &&
           a.N1 == b.N1 && a.N2 == b.N2 && same_bits(a.typeI_error, b.typeI_error) &&
           same_bits(a.power, b.power) && same_bits(a.PET, b.PET) && same_bits(a.EN, b.EN);
  }
  static bool same_bits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }
  void expect_admissible_design() const {
    if (family == Family::jones)
      jones.expect_admissible_design();
    else
      parashar.expect_admissible_design();
  }
};

const char* family_name(Family f) { return f == Family::jones ? "jones" : "parashar"; }

std::string count_name(long n) { return n < 0 ? "minus" + std::to_string(-n) : std::to_string(n); }

// The EN that a one-thread search of the case reports.
double one_thread_EN(Family family, Size size) {
  Search search(family, size);
  ScriptedHost host;
  const SearchOutcome outcome = search.run(host);
  EXPECT_EQ(outcome.status, SearchOutcome::completed) << outcome.message;
  EXPECT_GT(search.EN(), 0) << "the reference case must find a design";
  return search.EN();
}

// ---------------------------------------------------------------------------
// Interrupts.

struct InterruptCase {
  Family family;
  long interrupt_at;
  tarnwick::StopRequest reason;
};

bool for_error(const InterruptCase& c) { return c.reason == tarnwick::StopRequest::host_error; }

void PrintTo(const InterruptCase& c, std::ostream* os) {
  *os << family_name(c.family) << (for_error(c) ? ", host error" : ", interrupt")
      << " at poll " << c.interrupt_at;
}

class FrameInterrupt : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(FrameInterrupt, OneThreadSearchEndsAtTheInterruptingPoll) {
  const InterruptCase c = GetParam();
  SCOPED_TRACE(family_name(c.family));

  Search whole(c.family);
  ScriptedHost quiet;
  ASSERT_EQ(whole.run(quiet).status, SearchOutcome::completed);
  ASSERT_GT(quiet.polls(), c.interrupt_at) << "the case must poll more often";

  Search search(c.family);
  ScriptedHost host(c.interrupt_at, 1, c.reason);
  const SearchOutcome outcome = search.run(host);
  EXPECT_EQ(outcome.status,
            for_error(c) ? SearchOutcome::host_error : SearchOutcome::interrupted);
  EXPECT_EQ(host.polls(), c.interrupt_at) << "polled again after the stop";
  EXPECT_EQ(host.off_thread_polls(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Searches, FrameInterrupt,
    ::testing::Values(InterruptCase{Family::jones, 1, tarnwick::StopRequest::interrupt},
                      InterruptCase{Family::jones, 2, tarnwick::StopRequest::interrupt},
                      InterruptCase{Family::jones, 1000, tarnwick::StopRequest::interrupt},
                      InterruptCase{Family::jones, 2, tarnwick::StopRequest::host_error},
                      InterruptCase{Family::parashar, 1, tarnwick::StopRequest::interrupt},
                      InterruptCase{Family::parashar, 2, tarnwick::StopRequest::interrupt},
                      InterruptCase{Family::parashar, 1000, tarnwick::StopRequest::interrupt},
                      InterruptCase{Family::parashar, 1000, tarnwick::StopRequest::host_error}),
    [](const ::testing::TestParamInfo<InterruptCase>& info) {
      return std::string(family_name(info.param.family)) +
             (for_error(info.param) ? "_error" : "") + "_at_poll_" +
             std::to_string(info.param.interrupt_at);
    });

// With p0 and beta not numbers, every type I error, power and Jones EN is
// not a number, so no test rejects and no incumbent prunes (each comparison
// is false, and the first accepted EN makes the incumbent not a number): a
// one-thread Jones search runs every loop of its table and must poll at the
// head of each iteration. The expected count follows the loop ranges; p0
// enters them only through lower ends that it cannot raise, so it counts as 0.
std::int64_t nearest(double x) { return std::llround(x); }

long jones_loop_heads(const JonesCall& c) {
  const std::int64_t S = c.n11 + c.n21;
  long heads = 0;
  for (std::int64_t n2both = 0; n2both <= c.nmax; ++n2both) {
    ++heads;
    const std::int64_t n12 = nearest(n2both * (1 - c.prop2)), n22 = n2both - n12;
    for (std::int64_t n22s = 0; n22s <= c.nmax; ++n22s) {
      ++heads;
      if (S + std::max(n2both, n22s) > c.nmax) continue;
      for (std::int64_t r1 = c.r11 + 1; r1 <= nearest((c.n11 + n12) * c.p1) + 1; ++r1) {
        ++heads;
        for (std::int64_t r2 = c.r21 + 1; r2 <= nearest((c.n21 + n22) * c.p2) + 1; ++r2) {
          ++heads;
          heads += std::max<std::int64_t>(0, nearest((c.n21 + n22s) * c.p2) + 1 - c.r21);
        }
      }
    }
  }
  return heads;
}

TEST(FramePolling, OneThreadSearchPollsAtTheHeadOfEveryLoopIteration) {
  {
    Search search(Family::jones);
    search.jones.p0 = search.jones.beta = kNaN;
    search.jones.nmax = 24;
    search.jones.n11 = search.jones.n21 = 3;
    search.jones.r11 = search.jones.r21 = 1;
    ScriptedHost host;
    EXPECT_EQ(search.run(host).status, SearchOutcome::completed);
    EXPECT_EQ(host.polls(), jones_loop_heads(search.jones)) << "jones";
  }
  {
    Search search(Family::parashar);
    // Some Parashar designs have an EN that is a number even so (an empty
    // window gives 0), and the first of them would prune; with nmax = 0 the
    // only candidate is n11 = n12 = n21 = n22 = n22s = 0 with every boundary
    // 1: one iteration of each of the ten levels.
    search.parashar.p0 = search.parashar.beta = kNaN;
    search.parashar.nmax = 0;
    ScriptedHost host;
    EXPECT_EQ(search.run(host).status, SearchOutcome::completed);
    EXPECT_EQ(host.polls(), 10) << "parashar";
  }
}

struct ThreadsCase {
  Family family;
  int nthreads;
};

void PrintTo(const ThreadsCase& c, std::ostream* os) {
  *os << family_name(c.family) << ", nthreads " << c.nthreads;
}

class FrameManyThreads : public ::testing::TestWithParam<ThreadsCase> {};

TEST_P(FrameManyThreads, AnInterruptEndsTheSearchAndPollsStayOnRsThread) {
  const ThreadsCase c = GetParam();
  SCOPED_TRACE(std::string(family_name(c.family)) + ", nthreads " +
               std::to_string(c.nthreads));
  for (const auto reason : {tarnwick::StopRequest::interrupt, tarnwick::StopRequest::host_error}) {
    Search search(c.family);
    search.set_threads(c.nthreads);
    ScriptedHost host(1, 1, reason);  // asks for the stop at the first poll
    const SearchOutcome outcome = search.run(host);
    // The other threads may finish this small case before R's thread takes
    // its first index; then no poll came and the search completed.
    if (host.polls() == 0) {
      EXPECT_EQ(outcome.status, SearchOutcome::completed);
    } else {
      EXPECT_EQ(outcome.status, reason == tarnwick::StopRequest::host_error
                                    ? SearchOutcome::host_error
                                    : SearchOutcome::interrupted);
      EXPECT_EQ(host.polls(), 1);
    }
    EXPECT_EQ(host.off_thread_polls(), 0);
  }
}

TEST_P(FrameManyThreads, ReportsTheDesignOfOneThread) {
  const ThreadsCase c = GetParam();
  SCOPED_TRACE(std::string(family_name(c.family)) + ", nthreads " +
               std::to_string(c.nthreads));
  Search one(c.family);
  ScriptedHost quiet;
  ASSERT_EQ(one.run(quiet).status, SearchOutcome::completed);
  for (int round = 0; round < 5; ++round) {
    Search search(c.family);
    search.set_threads(c.nthreads);
    ScriptedHost host;
    const SearchOutcome outcome = search.run(host);
    EXPECT_EQ(outcome.status, SearchOutcome::completed) << outcome.message;
    EXPECT_EQ(host.off_thread_polls(), 0);
    EXPECT_TRUE(search.same_outputs(one)) << "round " << round;
  }
  one.expect_admissible_design();
}

INSTANTIATE_TEST_SUITE_P(
    Searches, FrameManyThreads,
    ::testing::Values(ThreadsCase{Family::jones, 0}, ThreadsCase{Family::jones, 2},
                      ThreadsCase{Family::jones, 4}, ThreadsCase{Family::parashar, -1},
                      ThreadsCase{Family::parashar, 2},
                      ThreadsCase{Family::parashar, 4}),
    [](const ::testing::TestParamInfo<ThreadsCase>& info) {
      return std::string(family_name(info.param.family)) + "_nthreads_" +
             count_name(info.param.nthreads);
    });

// ---------------------------------------------------------------------------
// The outer loop: every index once, on how many threads, polled when.

struct Visits {
  explicit Visits(std::int64_t bound)
      : count(new std::atomic<int>[bound + 1 > 0 ? bound + 1 : 1]()) {}
  std::unique_ptr<std::atomic<int>[]> count;
  std::atomic<int> largest_team{0};
  std::vector<std::int64_t> order;  // appended by the one-thread runs only
};

void visit(std::int64_t index, SearchControl&, const void* record) {
  Visits& v = *const_cast<Visits*>(static_cast<const Visits*>(record));
  ++v.count[index];
  const int team = omp_get_num_threads();
  int seen = v.largest_team.load();
  while (team > seen && !v.largest_team.compare_exchange_weak(seen, team)) {
  }
  if (team == 1) v.order.push_back(index);
}

struct OuterCase {
  int nthreads;
  std::int64_t bound;
};

void PrintTo(const OuterCase& c, std::ostream* os) {
  *os << "nthreads " << c.nthreads << ", outer bound " << c.bound;
}

class FrameOuterLoop : public ::testing::TestWithParam<OuterCase> {};

TEST_P(FrameOuterLoop, EveryIndexOnceAndPolledOnlyFromRsThread) {
  const OuterCase c = GetParam();
  Visits visits(c.bound);
  ScriptedHost host;
  double best = 0;
  const SearchOutcome outcome =
      run_frame(c.bound, &c.nthreads, &best, host, visit, &visits);
  EXPECT_EQ(outcome.status, SearchOutcome::completed);
  for (std::int64_t i = 0; i <= c.bound; ++i) EXPECT_EQ(visits.count[i], 1) << i;

  if (c.nthreads <= 1) {
    // Counts of 0 or less run on one thread, in index order.
    EXPECT_LE(visits.largest_team, 1);
    std::vector<std::int64_t> ascending;
    for (std::int64_t i = 0; i <= c.bound; ++i) ascending.push_back(i);
    EXPECT_EQ(visits.order, ascending);
  } else {
    EXPECT_LE(visits.largest_team, c.nthreads);
  }
  // One thread asks at the head of every index; on more, only the thread
  // that entered the search asks.
  if (c.nthreads <= 1) EXPECT_EQ(host.polls(), c.bound + 1);
  EXPECT_EQ(host.off_thread_polls(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Frame, FrameOuterLoop,
    ::testing::Values(OuterCase{1, 0}, OuterCase{1, 9}, OuterCase{0, 9},
                      OuterCase{-1, 9}, OuterCase{3, 9}, OuterCase{8, 2},
                      OuterCase{1, -1}, OuterCase{3, -1}),
    [](const ::testing::TestParamInfo<OuterCase>& info) {
      return "nthreads_" + count_name(info.param.nthreads) + "_bound_" +
             count_name(static_cast<long>(info.param.bound));
    });

TEST(FramePolling, HostIsAskedOncePerItsIntervalOfLoopHeads) {
  // 12 loop heads, the host asking every 4th: 3 polls, whichever head of
  // each group of 4 asks. An interrupt at the 2nd poll ends the search.
  const int nthreads = 1;
  double best = 0;
  Visits all(11);
  ScriptedHost host(0, 4);
  run_frame(11, &nthreads, &best, host, visit, &all);
  EXPECT_EQ(host.polls(), 3);

  Visits some(11);
  ScriptedHost interrupting(2, 4);
  const SearchOutcome outcome =
      run_frame(11, &nthreads, &best, interrupting, visit, &some);
  EXPECT_EQ(outcome.status, SearchOutcome::interrupted);
  EXPECT_EQ(interrupting.polls(), 2);
  EXPECT_LE(some.order.size(), 8u);
}

// ---------------------------------------------------------------------------
// Exceptions on the search threads.

// Waits until `done()` holds, for at most ten seconds.
template <class Done>
bool wait_for(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

struct Storm {
  std::atomic<int> arrived{0};
  std::atomic<int> calls{0};
  std::atomic<int> team{0};
  std::atomic<bool> timed_out{false};
};

Storm& storm_of(const void* record) {
  return *const_cast<Storm*>(static_cast<const Storm*>(record));
}

// Every thread of the team takes one index, waits for all the others, and
// then all throw at once.
void throw_together(std::int64_t index, SearchControl&, const void* record) {
  Storm& s = storm_of(record);
  ++s.calls;
  s.team = omp_get_num_threads();
  ++s.arrived;
  if (!wait_for([&] { return s.arrived.load() >= s.team.load(); })) s.timed_out = true;
  throw std::runtime_error("storm " + std::to_string(index));
}

// Index 0 throws; every other thread goes on until it sees the stop, and
// throws afterwards.
void throw_after_the_first(std::int64_t index, SearchControl& control,
                           const void* record) {
  Storm& s = storm_of(record);
  ++s.calls;
  s.team = omp_get_num_threads();
  ++s.arrived;
  if (!wait_for([&] { return s.arrived.load() >= s.team.load(); })) s.timed_out = true;
  if (index == 0) throw std::runtime_error("first");
  if (!wait_for([&] { return control.should_stop(); })) s.timed_out = true;
  throw std::runtime_error("late " + std::to_string(index));
}

TEST(FrameFailure, ManyThreadsThrowingAtOnceStoreOneIntactMessage) {
  Storm storm;
  ScriptedHost host;
  const int nthreads = 4;
  double best = 0;
  const SearchOutcome outcome =
      run_frame(10000, &nthreads, &best, host, throw_together, &storm);
  ASSERT_FALSE(storm.timed_out);
  EXPECT_EQ(outcome.status, SearchOutcome::failed);
  std::set<std::string> thrown;
  for (int i = 0; i < storm.team; ++i) thrown.insert("storm " + std::to_string(i));
  EXPECT_EQ(thrown.count(outcome.message), 1u) << outcome.message;
  // Each thread threw once; after that no index was searched.
  EXPECT_EQ(storm.calls, storm.team);
  EXPECT_EQ(host.off_thread_polls(), 0);
}

TEST(FrameFailure, TheFirstExceptionIsReportedAndEveryThreadStops) {
  Storm storm;
  ScriptedHost host;
  const int nthreads = 4;
  double best = 0;
  const SearchOutcome outcome = run_frame(
      10000, &nthreads, &best, host, throw_after_the_first, &storm);
  ASSERT_FALSE(storm.timed_out) << "a thread never saw the stop";
  EXPECT_EQ(outcome.status, SearchOutcome::failed);
  EXPECT_STREQ(outcome.message, "first");
  EXPECT_EQ(storm.calls, storm.team);
}

struct KernelFailureCase {
  Family family;
  const char* rate;  // the one rate set to 1.5
  int nthreads;
  const std::string* text;
  bool host_polled;
};

void PrintTo(const KernelFailureCase& c, std::ostream* os) {
  *os << family_name(c.family) << ", " << c.rate << " = 1.5, nthreads " << c.nthreads;
}

class FrameKernelFailure : public ::testing::TestWithParam<KernelFailureCase> {};

TEST_P(FrameKernelFailure, ReportsTheKernelTextAndWritesNoDesign) {
  const KernelFailureCase& c = GetParam();
  SCOPED_TRACE(std::string(family_name(c.family)) + ", " + c.rate + " = 1.5, nthreads " +
               std::to_string(c.nthreads));
  Search search(c.family);
  search.set_threads(c.nthreads);
  const std::string rate = c.rate;
  double& bad = rate == "p0" ? (c.family == Family::jones ? search.jones.p0 : search.parashar.p0)
              : rate == "p1" ? (c.family == Family::jones ? search.jones.p1 : search.parashar.p1)
                             : (c.family == Family::jones ? search.jones.p2 : search.parashar.p2);
  bad = 1.5;
  ScriptedHost host;
  const SearchOutcome outcome = search.run(host);
  EXPECT_EQ(outcome.status, SearchOutcome::failed);
  EXPECT_EQ(std::string(outcome.message), *c.text);
  EXPECT_EQ(search.EN(), 0) << "a design was written";
  if (!c.host_polled) EXPECT_EQ(host.polls(), 0);
  EXPECT_EQ(host.off_thread_polls(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Searches, FrameKernelFailure,
    ::testing::Values(
        // The Jones stage quantities fail before the search starts.
        KernelFailureCase{Family::jones, "p0", 1, &kDbinomText, false},
        KernelFailureCase{Family::jones, "p1", 4, &kPbinomText, true},
        KernelFailureCase{Family::jones, "p2", 4, &kPbinomText, true},
        KernelFailureCase{Family::jones, "p2", 1, &kPbinomText, true},
        KernelFailureCase{Family::parashar, "p0", 4, &kPbinomText, true},
        KernelFailureCase{Family::parashar, "p1", 1, &kPbinomText, true},
        KernelFailureCase{Family::parashar, "p2", 4, &kPbinomText, true}),
    [](const ::testing::TestParamInfo<KernelFailureCase>& info) {
      return std::string(family_name(info.param.family)) + "_" + info.param.rate +
             "_nthreads_" + std::to_string(info.param.nthreads);
    });

// ---------------------------------------------------------------------------
// Several threads find what one thread finds, and the tiny cases find the
// optimum that enumerating every candidate of the family gives.

// The smallest EN over all admissible candidates, each judged by its figures
// from the oracle. The partial tests of the searches are implied by the final
// ones, so only the final tests are applied here.
double enumerated_optimum_EN(const JonesCall& c) {
  const std::int64_t S = c.n11 + c.n21;
  oracle::real best = std::numeric_limits<oracle::real>::infinity();
  for (std::int64_t n2both = 0; S + n2both <= c.nmax; ++n2both) {
    const std::int64_t n12 = nearest(n2both * (1 - c.prop2)), n22 = n2both - n12;
    for (std::int64_t n22s = 0; S + n22s <= c.nmax; ++n22s)
      for (std::int64_t r1 = std::max<std::int64_t>(c.r11 + 1, nearest((c.n11 + n12) * c.p0));
           r1 <= nearest((c.n11 + n12) * c.p1) + 1; ++r1)
        for (std::int64_t r2 = std::max<std::int64_t>(c.r21 + 1, nearest((c.n21 + n22) * c.p0));
             r2 <= nearest((c.n21 + n22) * c.p2) + 1; ++r2)
          for (std::int64_t r2s = std::max<std::int64_t>(c.r21 + 1, nearest((c.n21 + n22s) * c.p0));
               r2s <= nearest((c.n21 + n22s) * c.p2) + 1; ++r2s) {
            const oracle::DesignFigures f = oracle::jones_design(
                c.p0, c.p1, c.p2, c.n11, c.n21, c.r11, c.r21, n12, n22, r1, r2, n22s, r2s);
            if (f.typeI_error <= c.alpha && f.power >= 1 - c.beta) best = std::min(best, f.EN);
          }
  }
  return static_cast<double>(best);
}

double enumerated_optimum_EN(const ParasharCall& c) {
  const double p0 = c.p0;
  auto first1 = [&](std::int64_t n) { return std::max<std::int64_t>(1, nearest(n * p0) - 1); };
  auto first2 = [&](std::int64_t N, std::int64_t r) {
    return std::max<std::int64_t>(r, nearest(N * p0) - 1);
  };
  auto last = [](std::int64_t n, double pa) { return nearest(n * pa) + 1; };
  oracle::real best = std::numeric_limits<oracle::real>::infinity();
  for (std::int64_t n11 = 0; n11 <= c.nmax; ++n11)
    for (std::int64_t N1 = n11; N1 <= c.nmax; ++N1)
      for (std::int64_t r11 = first1(n11); r11 <= last(n11, c.p1); ++r11)
        for (std::int64_t r1 = first2(N1, r11); r1 <= last(N1, c.p1); ++r1)
          for (std::int64_t n21 = 0; n21 <= N1; ++n21)
            for (std::int64_t N2 = n21; N2 <= N1 && N1 + N2 <= c.nmax; ++N2)
              for (std::int64_t r21 = first1(n21); r21 <= last(n21, c.p2); ++r21)
                for (std::int64_t r2 = first2(N2, r21); r2 <= last(N2, c.p2); ++r2)
                  for (std::int64_t N2s = n21; N2s <= n21 + N1 && n11 + N2s <= c.nmax; ++N2s)
                    for (std::int64_t r2s = first2(N2s, r21); r2s <= last(N2s, c.p2); ++r2s) {
                      const oracle::DesignFigures f = oracle::parashar_design(
                          p0, c.p1, c.p2, r11, r21, n11, n21, r2s, N2s, r1, r2, N1, N2);
                      if (f.typeI_error <= c.alpha && f.power >= 1 - c.beta)
                        best = std::min(best, f.EN);
                    }
  return static_cast<double>(best);
}

struct ParallelCase {
  Family family;
  Size size;
  int nthreads;
};

void PrintTo(const ParallelCase& c, std::ostream* os) {
  *os << family_name(c.family) << (c.size == Size::tiny ? " tiny" : " standard")
      << ", nthreads " << c.nthreads;
}

class FrameParallel : public ::testing::TestWithParam<ParallelCase> {};

TEST_P(FrameParallel, FindsTheOneThreadOrEnumeratedBestExpectedSize) {
  const ParallelCase c = GetParam();
  SCOPED_TRACE(std::string(family_name(c.family)) + ", nthreads " +
               std::to_string(c.nthreads));
  Search search(c.family, c.size);
  search.set_threads(c.nthreads);
  ScriptedHost host;
  const SearchOutcome outcome = search.run(host);
  EXPECT_EQ(outcome.status, SearchOutcome::completed) << outcome.message;
  if (c.size == Size::tiny) {
    const Search reference(c.family, c.size);
    const double optimum = c.family == Family::jones
                               ? enumerated_optimum_EN(reference.jones)
                               : enumerated_optimum_EN(reference.parashar);
    EXPECT_NEAR(search.EN(), optimum, 1e-10);
  } else {
    Search one(c.family, c.size);
    ScriptedHost quiet;
    one.run(quiet);
    EXPECT_TRUE(search.same_outputs(one));
  }
  search.expect_admissible_design();
}

INSTANTIATE_TEST_SUITE_P(
    Searches, FrameParallel,
    ::testing::Values(ParallelCase{Family::jones, Size::standard, 3},
                      ParallelCase{Family::parashar, Size::standard, 3},
                      ParallelCase{Family::jones, Size::tiny, 1},
                      ParallelCase{Family::parashar, Size::tiny, 1},
                      // More threads than outer indices (9 and 7): the
                      // surplus waits at the barrier.
                      ParallelCase{Family::jones, Size::tiny, 12},
                      ParallelCase{Family::parashar, Size::tiny, 10}),
    [](const ::testing::TestParamInfo<ParallelCase>& info) {
      return std::string(family_name(info.param.family)) +
             (info.param.size == Size::tiny ? "_tiny" : "_standard") + "_nthreads_" +
             std::to_string(info.param.nthreads);
    });

// ---------------------------------------------------------------------------
// SearchControl::offer: the final test and the writes under the lock.

struct OfferCase {
  const char* name;
  double best;
  double en;
  bool accepted;
};

void PrintTo(const OfferCase& c, std::ostream* os) {
  *os << "best " << c.best << ", EN " << c.en;
}

struct OneOffer {
  double en;
  bool accepted = false;
  bool written = false;
};

void offer_once(std::int64_t, SearchControl& control, const void* record) {
  OneOffer& o = *const_cast<OneOffer*>(static_cast<const OneOffer*>(record));
  o.accepted = control.offer(o.en, 0, [&](tarnwick::DesignRecord&) { o.written = true; });
}

class OfferRule : public ::testing::TestWithParam<OfferCase> {};

TEST_P(OfferRule, RejectsOnlyWhenLargerThanAPositiveBest) {
  const OfferCase c = GetParam();
  SCOPED_TRACE("best " + std::to_string(c.best) + ", EN " + std::to_string(c.en));
  ScriptedHost host;
  double best = c.best;
  OneOffer offer{c.en};
  const int nthreads = 1;
  std::vector<tarnwick::SizeSlot> kept;
  run_frame(0, &nthreads, &best, host, offer_once, &offer, &kept);
  EXPECT_EQ(offer.accepted, c.accepted);
  EXPECT_EQ(offer.written, c.accepted);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].found, c.accepted);
  const double expected_best = c.accepted ? c.en : c.best;
  if (std::isnan(expected_best)) {
    EXPECT_TRUE(std::isnan(best));
  } else {
    EXPECT_EQ(best, expected_best);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Frame, OfferRule,
    ::testing::Values(OfferCase{"tie_with_bound_accepted", 5, 5, true},
                      OfferCase{"smaller", 5, 4.5, true},
                      OfferCase{"larger", 5, 5.000001, false},
                      OfferCase{"no_best_yet", 0, 100, true},
                      OfferCase{"negative_bound_is_none", -1, 100, true},
                      OfferCase{"nan_en_is_not_larger", 5, kNaN, true},
                      OfferCase{"nan_best_is_not_positive", kNaN, 7, true}),
    [](const ::testing::TestParamInfo<OfferCase>& info) { return info.param.name; });

// Many threads offer candidates with many ties in EN; each index offers its
// candidates in a fixed order. The design kept must be the one a single
// thread keeps: the smallest EN, and of those the last offered in index
// order, and its outputs must belong to one offer.
struct Contention {
  static constexpr int kPerIndex = 200;
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
};

double contended_en(std::int64_t index, int k) {
  std::uint32_t state = 12345u + 977u * static_cast<std::uint32_t>(index) +
                        31u * static_cast<std::uint32_t>(k);
  for (int round = 0; round < 3; ++round) state = state * 1664525u + 1013904223u;
  return 1 + (state >> 8) % 50 / 8.0;  // many ties
}

void offer_many(std::int64_t index, SearchControl& control, const void* record) {
  Contention& c = *const_cast<Contention*>(static_cast<const Contention*>(record));
  for (int k = 0; k < Contention::kPerIndex; ++k) {
    const double en = contended_en(index, k);
    control.offer(en, 0, [&](tarnwick::DesignRecord& d) {
      if (++c.inside != 1) ++c.overlaps;
      d.ints[0] = static_cast<int>(index);
      std::this_thread::yield();
      d.ints[1] = k;
      d.typeI_error = 2 * en;
      --c.inside;
    });
  }
}

TEST(OfferRule, ManyThreadsKeepTheDesignOfOneThread) {
  const std::int64_t bound = 199;
  double lowest = std::numeric_limits<double>::infinity();
  int last_index = -1, last_k = -1;
  for (std::int64_t i = 0; i <= bound; ++i)
    for (int k = 0; k < Contention::kPerIndex; ++k) {
      const double en = contended_en(i, k);
      if (en <= lowest) {
        lowest = en;
        last_index = static_cast<int>(i);
        last_k = k;
      }
    }
  for (int nthreads : {1, 4, 8}) {
    SCOPED_TRACE("nthreads " + std::to_string(nthreads));
    Contention c;
    ScriptedHost host;
    double best = 0;
    std::vector<tarnwick::SizeSlot> kept;
    run_frame(bound, &nthreads, &best, host, offer_many, &c, &kept);
    EXPECT_EQ(c.overlaps, 0);
    ASSERT_TRUE(kept[0].found);
    EXPECT_EQ(best, lowest);
    EXPECT_EQ(kept[0].design.EN, lowest);
    EXPECT_EQ(kept[0].design.ints[0], last_index);
    EXPECT_EQ(kept[0].design.ints[1], last_k);
    EXPECT_EQ(kept[0].design.typeI_error, 2 * lowest);
  }
}

// ---------------------------------------------------------------------------
// Rounding of range ends.

struct RoundCase {
  double x;
  std::int64_t rounded;
};

void PrintTo(const RoundCase& c, std::ostream* os) { *os << "x = " << c.x; }

class RoundHalfAway : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundHalfAway, NearestWithHalvesAwayFromZero) {
  EXPECT_EQ(tarnwick::round_half_away(GetParam().x), GetParam().rounded)
      << "x = " << GetParam().x;
}

constexpr std::int64_t kHeld = std::int64_t{1} << 62;

INSTANTIATE_TEST_SUITE_P(
    Frame, RoundHalfAway,
    ::testing::Values(RoundCase{2.5, 3}, RoundCase{-2.5, -3}, RoundCase{0.5, 1},
                      RoundCase{-0.5, -1}, RoundCase{2.4999999, 2},
                      RoundCase{5 * 0.5, 3},  // 5 patients at p0 = 0.5
                      RoundCase{0.0, 0}, RoundCase{-0.0, 0},
                      RoundCase{4294967295.5, 4294967296},
                      RoundCase{kNaN, 0},
                      RoundCase{1e300, kHeld}, RoundCase{-1e300, -kHeld},
                      RoundCase{std::numeric_limits<double>::infinity(), kHeld},
                      RoundCase{-std::numeric_limits<double>::infinity(), -kHeld}),
    [](const ::testing::TestParamInfo<RoundCase>& info) {
      return std::to_string(info.index);
    });

}  // namespace

TEST(FrameThreads, TeamSizeIsAtLeastOneAndHeldBelowWhatWouldEndTheProcess) {
  const int limit = std::min(tarnwick::kMostThreads, std::max(omp_get_thread_limit(), 1));
  EXPECT_EQ(tarnwick::team_size(0), 1);
  EXPECT_EQ(tarnwick::team_size(-7), 1);
  EXPECT_EQ(tarnwick::team_size(3), std::min(3, limit));
  EXPECT_EQ(tarnwick::team_size(100000), limit);
  EXPECT_EQ(tarnwick::team_size(std::numeric_limits<int>::max()), limit);
}

// A child forked after searches on many threads has lost the runtime's
// pooled threads, and a team of more than one would wait for them forever:
// the child searches on one thread and finds the parent's design. The
// child reports through its exit code; a child that hangs is killed after
// a minute and the test fails.
TEST(FrameThreads, AForkedChildSearchesOnOneThreadWithTheParentsDesign) {
  const int limit = std::min(tarnwick::kMostThreads, std::max(omp_get_thread_limit(), 1));
  for (Family family : {Family::jones, Family::parashar}) {
    SCOPED_TRACE(family_name(family));
    Search parent(family);
    parent.set_threads(8);
    ScriptedHost host;
    ASSERT_EQ(parent.run(host).status, SearchOutcome::completed);
    ASSERT_FALSE(tarnwick::in_forked_child());
    ASSERT_EQ(tarnwick::team_size(8), std::min(8, limit));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int code = 0;
      if (!tarnwick::in_forked_child()) code |= 1;
      if (tarnwick::team_size(8) != 1) code |= 2;
      for (int threads : {8, 1}) {
        Search again(family);
        again.set_threads(threads);
        ScriptedHost child_host;
        if (again.run(child_host).status != SearchOutcome::completed) code |= 4;
        if (!again.same_outputs(parent)) code |= 8;
      }
      _exit(code);
    }
    int status = 0;
    pid_t ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ended == 0) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      FAIL() << "the child's search did not end within a minute";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    const int code = WEXITSTATUS(status);
    EXPECT_EQ(code & 1, 0) << "the child does not know it is a forked child";
    EXPECT_EQ(code & 2, 0) << "the child's team is not one thread";
    EXPECT_EQ(code & 4, 0) << "the child's search did not complete";
    EXPECT_EQ(code & 8, 0) << "the child's design differs from the parent's";
    // The parent keeps its threads.
    EXPECT_FALSE(tarnwick::in_forked_child());
    EXPECT_EQ(tarnwick::team_size(8), std::min(8, limit));
  }
}

TEST(FrameParts, PartsCoverEveryIndexOnceInOrderWithAboutEqualWeight) {
  // Weights that grow steeply, as the work of the outer indices does.
  std::vector<double> weights;
  for (int i = 0; i <= 999; ++i) weights.push_back(1 + (i % 37) * (i / 10.0));
  double total = 0;
  for (double w : weights) total += w;
  for (int parts : {1, 2, 3, 7, 16}) {
    SCOPED_TRACE("parts " + std::to_string(parts));
    std::int64_t next = 0;
    for (int part = 0; part < parts; ++part) {
      const tarnwick::IndexRange r = tarnwick::part_range(weights, 999, part, parts);
      ASSERT_EQ(r.first, next);
      ASSERT_LE(r.first, r.last);
      double w = 0;
      for (std::int64_t i = r.first; i <= r.last; ++i) w += weights[static_cast<std::size_t>(i)];
      // Each end is off by at most half an index's weight.
      EXPECT_NEAR(w, total / parts, *std::max_element(weights.begin(), weights.end()));
      next = r.last + 1;
    }
    EXPECT_EQ(next, 1000);
  }
  // Unweighted, and more parts than indices: the surplus parts are empty.
  const tarnwick::IndexRange only = tarnwick::part_range({}, 2, 0, 1);
  EXPECT_EQ(only.first, 0);
  EXPECT_EQ(only.last, 2);
  int nonempty = 0;
  for (int part = 0; part < 5; ++part) {
    const tarnwick::IndexRange r = tarnwick::part_range({}, 2, part, 5);
    if (r.first <= r.last) ++nonempty;
  }
  EXPECT_EQ(nonempty, 3);
}

// Records every share the frame reports with the loop heads the process
// had spent by then, and what each run said it holds.
class ProgressRecorder final : public tarnwick::Host {
 public:
  struct Update {
    double share;
    std::int64_t heads;
  };
  tarnwick::StopRequest stop_requested() override { return tarnwick::StopRequest::none; }
  // About one update per few thousand heads of R's thread.
  int polls_per_check() const override { return 4096; }
  void report_progress(double done) override {
    updates.push_back({done, tarnwick::loop_heads_spent()});
  }
  std::vector<Update> updates;
};

// A search in several runs: the bar is the loop heads spent over those
// spent and those estimated left, the run's own and the later work the
// caller names; a run's estimate gives way to what it spends over its
// share; a preparation without tasks counts what it spends; the bar never
// falls, and the last run ends it. Each expected share is worked out by
// hand from the heads spent.
TEST(FrameProgress, WorkSharesShowTheHeadsSpentOverThoseSpentAndLeft) {
  struct Step {
    double heads;   // spent before the report
    int begins;     // 0: the same run; 1: a run in loop heads; 2: in units
    double units;   // what the run begun says it holds
    double later;   // the later work from here on
    double done;    // the run's own share
    double shown;
  };
  const double k = tarnwick::WorkShares::kPriorShare;
  const Step steps[] = {
      // A run of 100 heads with 300 later: 50 spent at half, on estimate.
      {50, 1, 100, 300, 0.5, 50.0 / 400},
      // It ends: 100 spent, 300 left.
      {50, 0, 0, 300, 1.0, 100.0 / 400},
      // A preparation: it spends 20 heads, which it held.
      {20, 1, 0, 300, 0.0, 120.0 / 420},
      // A run estimated at 100 heads that spends 200 for half of its
      // share: (200 + k 100) / (0.5 + k) heads in all.
      {200, 1, 100, 300, 0.5,
       320.0 / (320 + (200 + k * 100) / (0.5 + k) - 200 + 300)},
      // The later work falls: the main search of 100 units at 2 heads a
      // unit holds the rest.
      {0, 2, 100, 0, 0.0, 320.0 / (320 + 200)},
      {100, 0, 0, 0, 0.6, 420.0 / (420 + (100 + k * 200) / (0.6 + k) - 100)},
      // Its own share falls back: the bar holds.
      {0, 0, 0, 0, 0.5, 420.0 / (420 + (100 + k * 200) / (0.6 + k) - 100)},
      {2000, 0, 0, 0, 1.0, 1.0},
  };
  ProgressRecorder whole;
  tarnwick::WorkShares shares(whole);
  shares.set_heads_per_unit(2);
  for (const Step& step : steps) {
    shares.set_later_work(step.later);
    if (step.begins > 0) shares.expect_work(step.units, step.begins == 1);
    tarnwick::add_loop_heads(static_cast<std::int64_t>(step.heads));
    shares.report_progress(step.done);
    ASSERT_FALSE(whole.updates.empty());
    EXPECT_DOUBLE_EQ(whole.updates.back().share, step.shown)
        << "heads " << step.heads << ", done " << step.done;
  }
  // A floor on the later work: twice the 100 heads a run not weighed in
  // heads spent, above the 10 named; the 100 heads of a run weighed in
  // heads after it do not raise it.
  ProgressRecorder floored;
  tarnwick::WorkShares held(floored);
  held.set_later_work(10);
  held.set_later_floor(2);
  held.expect_work(0, false);
  tarnwick::add_loop_heads(100);
  held.report_progress(0);
  EXPECT_DOUBLE_EQ(floored.updates.back().share, 100.0 / 300);
  held.expect_work(0, true);
  tarnwick::add_loop_heads(100);
  held.report_progress(0);
  EXPECT_DOUBLE_EQ(floored.updates.back().share, 200.0 / 400);
}

// The share done of a search made of runs of very different costs: at
// nmax 250 the smaller search at 150 finds nothing, a sample of the tasks
// at 250 finds the bound, and the main search it bounds holds about 95 %
// of the loop heads. At every update the share is monotone and within 15
// points of the share of the loop heads the whole call spends.
TEST(FrameProgress, ShareTracksTheLoopHeadsOfASampledParasharSearch) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a search of a second of one thread";
#endif
  const tarnwick::ParasharSetting setting{0.05, 0.1, 0.15, 0.25, 0.3, 250};
  tarnwick::RunOptions options;
  options.nthreads = 2;
  ProgressRecorder host;
  const std::int64_t before = tarnwick::loop_heads_spent();
  const tarnwick::SearchRun run = tarnwick::run_parashar_fast(setting, options, host);
  ASSERT_EQ(run.outcome.status, SearchOutcome::completed);
  ASSERT_TRUE(run.slots[0].found);
  const double total = static_cast<double>(tarnwick::loop_heads_spent() - before);
  ASSERT_GT(host.updates.size(), 100u);
  double last = 0, worst = 0;
  std::size_t worst_at = 0;
  for (std::size_t k = 0; k < host.updates.size(); ++k) {
    const ProgressRecorder::Update& u = host.updates[k];
    ASSERT_GE(u.share, last) << "update " << k;
    last = u.share;
    const double work = static_cast<double>(u.heads - before) / total;
    if (std::fabs(u.share - work) > worst) {
      worst = std::fabs(u.share - work);
      worst_at = k;
    }
  }
  EXPECT_LE(worst, 0.15) << "at update " << worst_at << " of " << host.updates.size()
                         << ": share " << host.updates[worst_at].share << ", work "
                         << static_cast<double>(host.updates[worst_at].heads - before) / total;
  // The frame reports no more once the last task is done; the host ends
  // the bar.
  EXPECT_GT(last, 0.95);
  std::printf("progress: %zu updates, share within %.3f of the work done\n",
              host.updates.size(), worst);
}

// What the threads of a search take from its arena: aligned, each run its
// own however many threads ask at once, runs larger than any block
// included, and value-initialised.
TEST(SearchArena, ThreadsGetAlignedRunsOfTheirOwn) {
  tarnwick::SearchArena arena;
  constexpr int kThreads = 8, kRuns = 300;
  std::vector<std::vector<tarnwick::ArenaArray<std::uint64_t>>> runs(kThreads);
  std::vector<std::thread> team;
  for (int t = 0; t < kThreads; ++t)
    team.emplace_back([&, t] {
      for (int k = 0; k < kRuns; ++k) {
        // Mostly small, now and then beyond the largest block (16 MB).
        const std::size_t count = k == 17 && t < 2 ? (std::size_t{5} << 21) + 3 : 1 + (k * 37 + t) % 900;
        tarnwick::ArenaArray<std::uint64_t> run = arena.array<std::uint64_t>(count);
        for (std::size_t i = 0; i < run.size(); ++i) EXPECT_EQ(run[i], 0u);
        for (std::size_t i = 0; i < run.size(); ++i) run[i] = (std::uint64_t{1} << 40) * t + k;
        runs[t].push_back(run);
      }
    });
  for (std::thread& member : team) member.join();
  for (int t = 0; t < kThreads; ++t)
    for (int k = 0; k < kRuns; ++k) {
      const tarnwick::ArenaArray<std::uint64_t>& run = runs[t][k];
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(run.data()) % alignof(std::max_align_t), 0u);
      const std::uint64_t mark = (std::uint64_t{1} << 40) * t + k;
      EXPECT_TRUE(std::all_of(run.begin(), run.end(), [&](std::uint64_t v) { return v == mark; }))
          << "thread " << t << " run " << k;
    }
  const std::vector<double> values{0.5, -1, 3};
  const tarnwick::ArenaArray<double> copy = arena.copy(values);
  EXPECT_TRUE(std::equal(copy.begin(), copy.end(), values.begin(), values.end()));
  EXPECT_TRUE(arena.copy(std::vector<double>()).empty());
}

// A search's blocks are kept for the next one: what it takes from them is
// value-initialised all the same, whatever the last search left there.
TEST(SearchArena, BlocksKeptForTheNextSearchGiveFreshValues) {
  for (int search = 0; search < 3; ++search) {
    tarnwick::SearchArena arena;
    for (int k = 0; k < 40; ++k) {
      tarnwick::ArenaArray<std::int64_t> run = arena.array<std::int64_t>(20000);
      EXPECT_TRUE(std::all_of(run.begin(), run.end(), [](std::int64_t v) { return v == 0; }))
          << "search " << search << " run " << k;
      std::fill(run.data(), run.data() + run.size(), -1);
    }
  }
}

TEST(SearchArena, AnAccessPastARunIsReportedUnderAddressSanitizer) {
#if defined(__SANITIZE_ADDRESS__)
  tarnwick::SearchArena arena;
  tarnwick::ArenaArray<double> run = arena.array<double>(5);
  arena.array<double>(5);
  volatile double* past = run.data() + 5;
  // The dying child reports to stderr, not to the run's report files.
  EXPECT_DEATH(
      {
        __sanitizer_set_report_path("stderr");
        *past = 1.0;
      },
      "use-after-poison");
#else
  GTEST_SKIP() << "only an ASan build guards the runs";
#endif
}
