// Times the literal and the fast searches in one process and prints tables
// of the figures: literal against fast on the same cases (one thread), the
// fast Parashar search as nmax grows, and its speed-up with threads.
#include <omp.h>
#include <thread>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "jones_search.h"
#include "parashar_search.h"

using namespace tarnwick;

namespace {

struct QuietHost final : Host {
  bool interrupt_requested() override { return false; }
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

ParasharResult run(ParasharRunner runner, ParasharCase c, int threads) {
  ParasharResult r{};
  for (int& v : r.ints) v = -1;
  ParasharArguments a{&c.alpha, &c.beta, &c.p0, &c.p1, &c.p2, &c.nmax,
                      &r.ints[0], &r.ints[1], &r.ints[2], &r.ints[3],
                      &r.ints[4], &r.ints[5], &r.ints[6], &r.ints[7],
                      &r.ints[8], &r.ints[9], &r.doubles[0], &r.doubles[1],
                      &r.doubles[2], &r.doubles[3], &threads};
  QuietHost host;
  const auto start = std::chrono::steady_clock::now();
  runner(a, host, SearchOptions(), nullptr);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return r;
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
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  std::printf("cores of this machine: %d\n\n", cores);

  std::printf("Literal against fast search, one thread\n");
  std::printf("%-44s %10s %10s %9s %s\n", "case", "literal s", "fast s", "ratio", "same result");
  const ParasharCase textbook{"", 0.1, 0.2, 0.1, 0.3, 0.3, 0};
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
                         ParasharCase{"textbook, nmax 200", 0.1, 0.2, 0.1, 0.3, 0.3, 200},
                         ParasharCase{".05/.1, p0 .2, p1 = p2 = .4, nmax 80", 0.05, 0.1, 0.2, 0.4, 0.4, 80}}) {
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
  return 0;
}
