// Times the literal and the fast searches in one process and prints tables
// of the figures: literal against fast on the same cases (one thread), the
// fast Parashar search against the one it replaced (kept in
// bench/parashar_fast_reference.cpp), the fast Parashar search as nmax
// grows, its speed-up with threads, its peak memory, its frontier mode
// against its optimal mode and how evenly its progress share moves.
//
// The replaced search takes minutes at nmax 150; it runs there only when
// TARNWICK_BENCH_LONG is set in the environment.
#include <omp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "jones_search.h"
#include "parashar_search.h"

using namespace tarnwick;

namespace tarnwick {
// The fast Parashar search before its menus, in parashar_fast_reference.cpp.
SearchOutcome run_parashar_fast_reference(const ParasharArguments& args, Host& host,
                                          const SearchOptions& options,
                                          std::vector<SizeSlot>* slots);
}  // namespace tarnwick

namespace {

// Polls as seldom as R's host does, so that the figures are those of a
// search run from R.
struct QuietHost final : Host {
  bool interrupt_requested() override { return false; }
  int polls_per_check() const override { return 256; }
};

// Records the progress share the frame reports, with the time it came.
struct ProgressHost final : Host {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::vector<std::pair<double, double>> seen;  // (seconds, share)
  bool interrupt_requested() override { return false; }
  int polls_per_check() const override { return 256; }
  void report_progress(double done) override {
    seen.push_back({std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                        .count(),
                    done});
  }
};

struct ParasharCase {
  const char* name;
  double alpha, beta, p0, p1, p2;
  int nmax;
};

struct ParasharResult {
  int ints[10];
  double doubles[4];
  double seconds;
};

using ParasharRunner = SearchOutcome (*)(const ParasharArguments&, Host&,
                                         const SearchOptions&, std::vector<SizeSlot>*);

ParasharResult run(ParasharRunner runner, ParasharCase c, int threads,
                   bool per_size = false, Host* given_host = nullptr) {
  ParasharResult r{};
  for (int& v : r.ints) v = -1;
  ParasharArguments a{&c.alpha, &c.beta, &c.p0, &c.p1, &c.p2, &c.nmax,
                      &r.ints[0], &r.ints[1], &r.ints[2], &r.ints[3],
                      &r.ints[4], &r.ints[5], &r.ints[6], &r.ints[7],
                      &r.ints[8], &r.ints[9], &r.doubles[0], &r.doubles[1],
                      &r.doubles[2], &r.doubles[3], &threads};
  QuietHost quiet;
  Host& host = given_host != nullptr ? *given_host : quiet;
  std::vector<SizeSlot> slots;
  const auto start = std::chrono::steady_clock::now();
  if (per_size)
    runner(a, host, SearchOptions{true, 0, 1}, &slots);
  else
    runner(a, host, SearchOptions(), nullptr);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return r;
}

// The peak resident memory of a one-thread search run in a child process
// (forked before this process starts any thread), in MB; -1 if it failed.
double peak_memory_mb(ParasharRunner runner, ParasharCase c) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    run(runner, c, 1);
    _exit(0);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || status != 0) return -1;
  struct rusage usage;
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;  // kB on Linux
}


struct JonesCase {
  const char* name;
  double alpha, beta, p0, p1, p2, prop2;
  int nmax, r11, r21, n11, n21;
};

struct JonesResult {
  int ints[5];
  double doubles[4];
  double seconds;
};

using JonesRunner = SearchOutcome (*)(const JonesArguments&, Host&,
                                      const SearchOptions&, std::vector<SizeSlot>*);

JonesResult run(JonesRunner runner, JonesCase c, int threads) {
  JonesResult r{};
  for (int& v : r.ints) v = -1;
  JonesArguments a{&c.alpha, &c.beta, &c.p0, &c.p1, &c.p2, &c.prop2, &c.nmax,
                   &c.r11, &c.r21, &c.n11, &c.n21, &r.ints[0], &r.ints[1],
                   &r.ints[2], &r.ints[3], &r.ints[4], &r.doubles[0],
                   &r.doubles[1], &r.doubles[2], &r.doubles[3], &threads};
  QuietHost host;
  const auto start = std::chrono::steady_clock::now();
  runner(a, host, SearchOptions(), nullptr);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return r;
}

// The same outputs, bit for bit.
template <class Result>
bool same(const Result& a, const Result& b) {
  return std::memcmp(a.ints, b.ints, sizeof a.ints) == 0 &&
         std::memcmp(a.doubles, b.doubles, sizeof a.doubles) == 0;
}

}  // namespace

int main() {
  // Line by line, so that a long run shows its figures as they come.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  std::printf("cores of this machine: %d\n\n", cores);
  const bool long_runs = std::getenv("TARNWICK_BENCH_LONG") != nullptr;
  const ParasharCase textbook{"", 0.1, 0.2, 0.1, 0.3, 0.3, 0};
  const ParasharCase strict{"", 0.05, 0.1, 0.2, 0.4, 0.4, 0};

  // First, before any thread is started: the peak memory of the fast
  // Parashar search at nmax 300, each child on its own.
  {
    ParasharCase c = textbook;
    c.nmax = 300;
    const double fast_mb = peak_memory_mb(run_parashar_fast, c);
    std::printf("Peak resident memory of a one-thread search, textbook setting, nmax 300 "
                "(ru_maxrss of a child process): fast %.1f MB\n\n", fast_mb);
  }

  std::printf("Literal against fast search, one thread\n");
  std::printf("%-44s %10s %10s %9s %s\n", "case", "literal s", "fast s", "ratio", "same result");
  for (int nmax : {16, 20, 25}) {
    ParasharCase c = textbook;
    c.nmax = nmax;
    const ParasharResult lit = run(run_parashar_literal, c, 1);
    const ParasharResult fast = run(run_parashar_fast, c, 1);
    char name[64];
    std::snprintf(name, sizeof name, "Parashar textbook, nmax %d", nmax);
    std::printf("%-44s %10.3f %10.5f %9.0f %s\n", name, lit.seconds, fast.seconds,
                lit.seconds / fast.seconds, same(lit, fast) ? "yes" : "NO");
  }
  for (ParasharCase c : {ParasharCase{"Parashar .2/.2, p0 .2, p1 = p2 = .6, nmax 16", 0.2, 0.2, 0.2, 0.6, 0.6, 16},
                         ParasharCase{"Parashar .15/.2, p0 .1, p1 = p2 = .5, nmax 16", 0.15, 0.2, 0.1, 0.5, 0.5, 16}}) {
    const ParasharResult lit = run(run_parashar_literal, c, 1);
    const ParasharResult fast = run(run_parashar_fast, c, 1);
    std::printf("%-44s %10.3f %10.5f %9.0f %s\n", c.name, lit.seconds, fast.seconds,
                lit.seconds / fast.seconds, same(lit, fast) ? "yes" : "NO");
  }
  for (JonesCase c : {JonesCase{"Jones textbook, 15+15 (2, 2), nmax 60", 0.1, 0.2, 0.1, 0.3, 0.3, 0.5, 60, 2, 2, 15, 15},
                      JonesCase{"Jones textbook, 15+15 (2, 2), nmax 300", 0.1, 0.2, 0.1, 0.3, 0.3, 0.5, 300, 2, 2, 15, 15},
                      JonesCase{"Jones .05/.1, p0 .2, 20+15 (4, 3), nmax 150", 0.05, 0.1, 0.2, 0.4, 0.45, 0.4, 150, 4, 3, 20, 15}}) {
    const JonesResult lit = run(run_jones_literal, c, 1);
    const JonesResult fast = run(run_jones_fast, c, 1);
    std::printf("%-44s %10.3f %10.5f %9.0f %s\n", c.name, lit.seconds, fast.seconds,
                lit.seconds / fast.seconds, same(lit, fast) ? "yes" : "NO");
  }

  std::printf("\nFast Parashar search against the one it replaced, one thread\n");
  std::printf("%-44s %10s %10s %9s %s\n", "case", "replaced s", "fast s", "ratio", "same result");
  {
    struct Row {
      const char* name;
      ParasharCase c;
      int nmax;
      bool reference;
    };
    for (Row row : {Row{"textbook, nmax 100", textbook, 100, true},
                    Row{"textbook, nmax 300", textbook, 300, true},
                    Row{".05/.1, p0 .2, p1 = p2 = .4, nmax 80", strict, 80, true},
                    Row{".05/.1, p0 .2, p1 = p2 = .4, nmax 110", strict, 110, true},
                    Row{".05/.1, p0 .2, p1 = p2 = .4, nmax 150", strict, 150, long_runs}}) {
      ParasharCase c = row.c;
      c.nmax = row.nmax;
      const ParasharResult fast = run(run_parashar_fast, c, 1);
      if (!row.reference) {
        std::printf("%-44s %10s %10.3f %9s %s\n", row.name, "(long)", fast.seconds, "",
                    "set TARNWICK_BENCH_LONG to time the replaced search");
        continue;
      }
      const ParasharResult old = run(run_parashar_fast_reference, c, 1);
      std::printf("%-44s %10.3f %10.3f %9.1f %s\n", row.name, old.seconds, fast.seconds,
                  old.seconds / fast.seconds, same(old, fast) ? "yes" : "NO");
    }
  }

  std::printf("\nFast Parashar search, textbook setting (alpha .1, beta .2, p0 .1, p1 = p2 = .3), one thread\n");
  std::printf("%6s %10s %8s %8s %8s\n", "nmax", "seconds", "EN", "N1", "N2");
  for (int nmax : {30, 40, 50, 60, 80, 100, 150, 200, 250, 300}) {
    ParasharCase c = textbook;
    c.nmax = nmax;
    const ParasharResult r = run(run_parashar_fast, c, 1);
    std::printf("%6d %10.3f %8.3f %8d %8d\n", nmax, r.seconds, r.doubles[3], r.ints[8], r.ints[9]);
    if (r.seconds > 15) break;  // the next would take over a minute
  }

  std::printf("\nFast Parashar search on several threads\n");
  std::printf("%-40s %8s %10s %9s %11s\n", "case", "threads", "seconds", "speed-up", "per thread");
  for (ParasharCase c : {ParasharCase{"textbook, nmax 100", 0.1, 0.2, 0.1, 0.3, 0.3, 100},
                         ParasharCase{"textbook, nmax 300", 0.1, 0.2, 0.1, 0.3, 0.3, 300},
                         ParasharCase{".05/.1, p0 .2, p1 = p2 = .4, nmax 110", 0.05, 0.1, 0.2, 0.4, 0.4, 110},
                         ParasharCase{".05/.1, p0 .2, p1 = p2 = .4, nmax 150", 0.05, 0.1, 0.2, 0.4, 0.4, 150}}) {
    double one = 0;
    std::vector<int> counts{1, 2, 4};
    if (cores > 4) counts.push_back(cores);
    for (int threads : counts) {
      const ParasharResult r = run(run_parashar_fast, c, threads);
      if (threads == 1) one = r.seconds;
      std::printf("%-40s %8d %10.3f %9.2f %11.2f\n", c.name, threads, r.seconds,
                  one / r.seconds, one / r.seconds / threads);
    }
  }

  std::printf("\nFast Parashar search, frontier (best of every largest total) against optimal, one thread\n");
  std::printf("%-44s %10s %10s %9s\n", "case", "optimal s", "frontier s", "ratio");
  for (ParasharCase c : {ParasharCase{"textbook, nmax 60", 0.1, 0.2, 0.1, 0.3, 0.3, 60},
                         ParasharCase{"textbook, nmax 100", 0.1, 0.2, 0.1, 0.3, 0.3, 100},
                         ParasharCase{".05/.1, p0 .2, p1 = p2 = .4, nmax 100", 0.05, 0.1, 0.2, 0.4, 0.4, 100}}) {
    const ParasharResult optimal = run(run_parashar_fast, c, 1);
    const ParasharResult frontier = run(run_parashar_fast, c, 1, true);
    std::printf("%-44s %10.3f %10.3f %9.2f\n", c.name, optimal.seconds, frontier.seconds,
                frontier.seconds / optimal.seconds);
  }

  std::printf("\nProgress share of the fast Parashar search at half its time, one thread\n");
  for (ParasharCase c : {ParasharCase{".05/.1, p0 .2, p1 = p2 = .4, nmax 120", 0.05, 0.1, 0.2, 0.4, 0.4, 120},
                         ParasharCase{"textbook, nmax 300", 0.1, 0.2, 0.1, 0.3, 0.3, 300}}) {
    ProgressHost host;
    const ParasharResult r = run(run_parashar_fast, c, 1, false, &host);
    double share = 0;
    for (const auto& seen : host.seen)
      if (seen.first <= r.seconds / 2) share = seen.second;
    std::printf("%-44s %8.3f s, share at %.3f s: %.0f%%\n", c.name, r.seconds, r.seconds / 2,
                100 * share);
  }
  return 0;
}
