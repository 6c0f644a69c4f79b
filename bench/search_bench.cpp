// Times the literal and the fast searches in one process and prints tables
// of the figures: literal against fast on the same cases (one thread), the
// fast Parashar search against the one it replaced (kept in
// tests/reference/parashar_fast_reference.cpp), the fast Parashar search as
// nmax grows, its speed-up with threads, its peak memory, its frontier mode
// against its optimal mode and how evenly its progress share moves; the
// fast Jones search against the one it replaced
// (tests/reference/jones_fast_reference.cpp), on one and several threads,
// and its frontier against its optimal search.
//
// The replaced Parashar search takes minutes at nmax 150; it runs there
// only when TARNWICK_BENCH_LONG is set in the environment.
#include <omp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "jones_fast_reference.h"
#include "jones_search.h"
#include "parashar_fast_reference.h"
#include "parashar_search.h"

using namespace tarnwick;

namespace {

// Polls as seldom as R's host does, so that the figures are those of a
// search run from R.
struct QuietHost final : Host {
  StopRequest stop_requested() override { return StopRequest::none; }
  int polls_per_check() const override { return 256; }
};

// Records the progress share the frame reports, with the time it came.
struct ProgressHost final : Host {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::vector<std::pair<double, double>> seen;  // (seconds, share)
  StopRequest stop_requested() override { return StopRequest::none; }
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

using ParasharRunner = SearchRun (*)(const ParasharSetting&, const RunOptions&, Host&);

// The design a search keeps in its first slot: integers and figures, -1
// where none was found.
template <class Result>
void keep_first(const std::vector<SizeSlot>& slots, Result& r) {
  if (slots.empty() || !slots[0].found) return;
  const DesignRecord& d = slots[0].design;
  std::memcpy(r.ints, d.ints, sizeof r.ints);
  r.doubles[0] = d.typeI_error;
  r.doubles[1] = d.power;
  r.doubles[2] = d.PET;
  r.doubles[3] = d.EN;
}

ParasharResult run(ParasharRunner runner, ParasharCase c, int threads,
                   bool per_size = false, Host* given_host = nullptr) {
  ParasharResult r{};
  for (int& v : r.ints) v = -1;
  const ParasharSetting setting{c.alpha, c.beta, c.p0, c.p1, c.p2, c.nmax};
  RunOptions options;
  options.nthreads = threads;
  options.per_size = per_size;
  QuietHost quiet;
  Host& host = given_host != nullptr ? *given_host : quiet;
  const auto start = std::chrono::steady_clock::now();
  const SearchRun kept = runner(setting, options, host);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!per_size) keep_first(kept.slots, r);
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

using JonesRunner = JonesRun (*)(const JonesSetting&, const RunOptions&, Host&);

// One run; with `per_size` the frontier is kept in `slots`.
JonesResult run(JonesRunner runner, JonesCase c, int threads, bool per_size = false,
                std::vector<SizeSlot>* slots = nullptr) {
  JonesResult r{};
  for (int& v : r.ints) v = -1;
  const JonesSetting setting{c.alpha, c.beta, c.p0,  c.p1,  c.p2, c.prop2,
                             c.nmax,  c.r11,  c.r21, c.n11, c.n21};
  RunOptions options;
  options.nthreads = threads;
  options.per_size = per_size;
  QuietHost host;
  const auto start = std::chrono::steady_clock::now();
  const JonesRun kept = runner(setting, options, host);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!per_size) keep_first(kept.slots, r);
  if (slots != nullptr) *slots = kept.slots;
  return r;
}

JonesResult fastest(JonesRunner runner, JonesCase c, int threads, bool per_size = false,
                    double budget = 0.3) {
  JonesResult best = run(runner, c, threads, per_size);
  double spent = best.seconds;
  for (int k = 1; k < 40 && spent < budget; ++k) {
    const JonesResult r = run(runner, c, threads, per_size);
    spent += r.seconds;
    if (r.seconds < best.seconds) best = r;
  }
  return best;
}

bool same_slots(const std::vector<SizeSlot>& a, const std::vector<SizeSlot>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t m = 0; m < a.size(); ++m)
    if (a[m].found != b[m].found ||
        (a[m].found && std::memcmp(&a[m].design, &b[m].design, sizeof a[m].design) != 0))
      return false;
  return true;
}

// The same outputs, bit for bit.
template <class Result>
bool same(const Result& a, const Result& b) {
  return std::memcmp(a.ints, b.ints, sizeof a.ints) == 0 &&
         std::memcmp(a.doubles, b.doubles, sizeof a.doubles) == 0;
}

void jones_tables(int cores) {
  const JonesCase textbook{"", 0.1, 0.2, 0.1, 0.3, 0.3, 0.5, 0, 2, 2, 15, 15};
  const JonesCase strict{"", 0.05, 0.1, 0.2, 0.4, 0.45, 0.4, 0, 4, 3, 20, 15};
  // A small effect: the optimal design is large, so much of the range is
  // searched before it is found.
  const JonesCase small_effect{"", 0.05, 0.1, 0.3, 0.4, 0.4, 0.5, 0, 5, 5, 20, 20};
  const auto with_nmax = [](JonesCase c, const char* name, int nmax) {
    c.name = name;
    c.nmax = nmax;
    return c;
  };

  std::printf("\nJones: the fast search against the one it replaces (reference) and the literal search, one thread\n");
  std::printf("%-46s %10s %11s %11s %9s %s\n", "case", "literal s", "reference s", "fast s",
              "ref/fast", "same result");
  for (const JonesCase& c :
       {with_nmax(textbook, "textbook, 15+15 (2, 2), prop2 .5, nmax 300", 300),
        with_nmax(textbook, "textbook, 15+15 (2, 2), prop2 .5, nmax 1000", 1000),
        with_nmax(strict, ".05/.1, p0 .2, p1 .4, p2 .45, 20+15 (4, 3), prop2 .4, nmax 150", 150),
        with_nmax(strict, ".05/.1, p0 .2, p1 .4, p2 .45, 20+15 (4, 3), prop2 .4, nmax 1000", 1000),
        with_nmax(small_effect, ".05/.1, p0 .3, p1 = p2 = .4, 20+20 (5, 5), nmax 1000", 1000)}) {
    // The literal search takes minutes at nmax 1000.
    const bool literal_too = c.nmax <= 300;
    const JonesResult lit = literal_too ? run(run_jones_literal, c, 1) : JonesResult{};
    const JonesResult ref = fastest(run_jones_fast_reference, c, 1, false, 0.5);
    const JonesResult fast = fastest(run_jones_fast, c, 1);
    const bool agree = same(ref, fast) && (!literal_too || same(lit, fast));
    char literal_seconds[16] = "-";
    if (literal_too) std::snprintf(literal_seconds, sizeof literal_seconds, "%.3f", lit.seconds);
    std::printf("%-46.46s %10s %11.4f %11.5f %9.0f %s\n", c.name, literal_seconds, ref.seconds,
                fast.seconds, ref.seconds / fast.seconds, agree ? "yes" : "NO");
  }

  // The first case searches next to nothing: its times are what the frame
  // itself takes to run a search on that many threads.
  std::printf("\nJones fast search on several threads (fastest of repeated runs)\n");
  std::printf("%-46s %8s %11s %9s %11s\n", "case", "threads", "seconds", "speed-up",
              "per thread");
  std::vector<int> counts{1, 2, 4};
  if (cores > 4) counts.push_back(cores);
  struct ThreadsCase {
    JonesCase c;
    bool per_size;
  };
  for (const ThreadsCase& t :
       {ThreadsCase{with_nmax(textbook, "textbook, nmax 40 (the frame alone)", 40), false},
        ThreadsCase{with_nmax(textbook, "textbook, nmax 1000", 1000), false},
        ThreadsCase{with_nmax(strict, ".05/.1, p0 .2, 20+15 (4, 3), nmax 1000", 1000), false},
        ThreadsCase{with_nmax(small_effect, ".05/.1, p0 .3, p1 = p2 = .4, nmax 1000", 1000), false},
        ThreadsCase{with_nmax(small_effect, "the same, frontier", 1000), true}}) {
    const JonesCase& c = t.c;
    JonesResult one{};
    for (int threads : counts) {
      const JonesResult r = fastest(run_jones_fast, c, threads, t.per_size);
      if (threads == 1) one = r;
      std::printf("%-46s %8d %11.5f %9.2f %11.2f%s\n", c.name, threads, r.seconds,
                  one.seconds / r.seconds, one.seconds / r.seconds / threads,
                  same(one, r) ? "" : "  DIFFERENT DESIGN");
    }
  }

  std::printf("\nJones frontier (best design of every largest total) against the optimal search, one thread\n");
  std::printf("%-46s %11s %11s %9s %11s %s\n", "case", "optimal s", "frontier s", "ratio",
              "reference", "same frontier");
  for (const JonesCase& c :
       {with_nmax(textbook, "textbook, nmax 300", 300),
        with_nmax(textbook, "textbook, nmax 1000", 1000),
        with_nmax(strict, ".05/.1, p0 .2, 20+15 (4, 3), nmax 150", 150),
        with_nmax(strict, ".05/.1, p0 .2, 20+15 (4, 3), nmax 1000", 1000),
        with_nmax(small_effect, ".05/.1, p0 .3, p1 = p2 = .4, nmax 1000", 1000)}) {
    const JonesResult optimal = fastest(run_jones_fast, c, 1);
    const JonesResult front = fastest(run_jones_fast, c, 1, true);
    const JonesResult ref_optimal = fastest(run_jones_fast_reference, c, 1, false, 0.5);
    const JonesResult ref_front = fastest(run_jones_fast_reference, c, 1, true, 0.5);
    std::vector<SizeSlot> ref_slots, slots;
    run(run_jones_fast_reference, c, 1, true, &ref_slots);
    run(run_jones_fast, c, 1, true, &slots);
    char reference[32];
    std::snprintf(reference, sizeof reference, "%.2f", ref_front.seconds / ref_optimal.seconds);
    std::printf("%-46s %11.5f %11.5f %9.2f %11s %s\n", c.name, optimal.seconds, front.seconds,
                front.seconds / optimal.seconds, reference,
                same_slots(ref_slots, slots) ? "yes" : "NO");
  }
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

  jones_tables(cores);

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

  std::printf("\nFast Parashar search on several threads (best of up to 30 runs within 2 s)\n");
  std::printf("%-40s %8s %10s %9s %11s\n", "case", "threads", "seconds", "speed-up", "per thread");
  for (ParasharCase c : {ParasharCase{"textbook, nmax 100", 0.1, 0.2, 0.1, 0.3, 0.3, 100},
                         ParasharCase{"textbook, nmax 300", 0.1, 0.2, 0.1, 0.3, 0.3, 300},
                         ParasharCase{".05/.1, p0 .2, p1 = p2 = .4, nmax 110", 0.05, 0.1, 0.2, 0.4, 0.4, 110},
                         ParasharCase{".05/.1, p0 .2, p1 = p2 = .4, nmax 150", 0.05, 0.1, 0.2, 0.4, 0.4, 150}}) {
    double one = 0;
    std::vector<int> counts{1, 2, 4};
    if (cores > 4) counts.push_back(cores);
    for (int threads : counts) {
      // The best of a few runs: a search of milliseconds on a shared
      // machine varies by a third from one run to the next.
      ParasharResult r = run(run_parashar_fast, c, threads);
      for (double spent = r.seconds, runs = 1; spent < 2 && runs < 30; ++runs) {
        const ParasharResult again = run(run_parashar_fast, c, threads);
        spent += again.seconds;
        if (again.seconds < r.seconds) r = again;
      }
      if (threads == 1) one = r.seconds;
      std::printf("%-40s %8d %10.3f %9.2f %11.2f\n", c.name, threads, r.seconds,
                  one / r.seconds, one / r.seconds / threads);
    }
  }

  std::printf("\nFast Parashar search, frontier (best of every largest total) against optimal, one thread, best of 5\n");
  std::printf("%-44s %10s %10s %9s\n", "case", "optimal s", "frontier s", "ratio");
  for (ParasharCase c : {ParasharCase{"textbook, nmax 60", 0.1, 0.2, 0.1, 0.3, 0.3, 60},
                         ParasharCase{"textbook, nmax 100", 0.1, 0.2, 0.1, 0.3, 0.3, 100},
                         ParasharCase{".05/.1, p0 .2, p1 = p2 = .4, nmax 100", 0.05, 0.1, 0.2, 0.4, 0.4, 100}}) {
    // The best of 5 runs of each, taken in turn, so that a slow moment of
    // the shared machine falls on neither alone.
    double optimal = 0, frontier = 0;
    for (int k = 0; k < 5; ++k) {
      const double o = run(run_parashar_fast, c, 1).seconds;
      const double q = run(run_parashar_fast, c, 1, true).seconds;
      optimal = k == 0 ? o : std::min(optimal, o);
      frontier = k == 0 ? q : std::min(frontier, q);
    }
    std::printf("%-44s %10.3f %10.3f %9.2f\n", c.name, optimal, frontier, frontier / optimal);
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
