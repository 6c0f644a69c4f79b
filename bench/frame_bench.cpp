// Figures of the search frame: how evenly the progress share moves with
// time, and what the interrupt polls and the progress counting cost.
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <thread>
#include <vector>

#include "parashar_search.h"

using namespace tarnwick;
using Clock = std::chrono::steady_clock;

namespace {

// Answers like R's host does (the clock read every `polls` loop heads, R
// asked at most every 10 ms) and records the progress it is told.
struct RecordingHost final : Host {
  explicit RecordingHost(int polls) : polls_(polls) {}
  // Both paths return none, so the host never stops a search and a run always goes to its end;
  // what the poll adds is the clock read and the 10 ms comparison.
  StopRequest stop_requested() override {
    const auto now = Clock::now();
    if (now - last_ < std::chrono::milliseconds(10)) return StopRequest::none;
    last_ = now;
    return StopRequest::none;
  }
  int polls_per_check() const override { return polls_; }
  void report_progress(double done) override {
    seen.push_back({std::chrono::duration<double>(Clock::now() - start).count(), done});
  }
  struct Point {
    double seconds, share;
  };
  std::vector<Point> seen;
  // Set when the host is built, so a host serves one run: the times in `seen` count from here.
  const Clock::time_point start = Clock::now();

 private:
  int polls_;
  // Starting at construction rather than at zero keeps the first 10 ms on the early return.
  Clock::time_point last_ = Clock::now();
};

struct Run {
  double seconds;
  double share_at_half;
};

Run run(double alpha, double beta, double p0, double p1, double p2, int nmax,
        int threads, int polls) {
  const ParasharSetting setting{alpha, beta, p0, p1, p2, nmax};
  RunOptions options;
  options.nthreads = threads;
  RecordingHost host(polls);
  const auto start = Clock::now();
  // The search's result is dropped; only its time and the reports left in `host` are used.
  run_parashar_fast(setting, options, host);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  double share = 0;
  // Reports are stored in order of arrival, so the last one not past the midpoint wins. In a 4 s
  // run with 0.45 reported at 1.9 s and 0.52 at 2.1 s, the share is 0.45; with no report in the
  // first half it stays 0.
  for (const RecordingHost::Point& p : host.seen)
    if (p.seconds <= seconds / 2) share = p.share;
  return {seconds, share};
}

}  // namespace

int main(int argc, char** argv) {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  const int nmax = argc > 1 ? std::atoi(argv[1]) : 120;
  std::printf("cores of this machine: %d\n\n", cores);

  std::printf("Progress share at half the elapsed time, alpha .05, beta .1, p0 .2, p1 = p2 = .4, nmax %d\n", nmax);
  std::printf("%8s %10s %16s\n", "threads", "seconds", "share at half");
  for (int threads : {1, cores}) {
    const Run r = run(0.05, 0.1, 0.2, 0.4, 0.4, nmax, threads, 4096);
    std::printf("%8d %10.2f %15.0f%%\n", threads, r.seconds, 100 * r.share_at_half);
  }

  std::printf("\nCost of the interrupt polls and the progress counting (best of 3 runs each)\n");
  std::printf("%-44s %8s %12s %12s %8s\n", "case", "threads", "unpolled s", "polled s", "cost");
  struct Case {
    const char* name;
    double alpha, beta, p0, p1, p2;
    int nmax;
  };
  for (Case c : {Case{"textbook, nmax 100", 0.1, 0.2, 0.1, 0.3, 0.3, 100},
                 Case{".05/.1, p0 .2, p1 = p2 = .4, nmax 80", 0.05, 0.1, 0.2, 0.4, 0.4, 80}}) {
    for (int threads : {1, cores}) {
      // Larger than any real time, so the first run replaces both.
      double quiet = 1e300, polled = 1e300;
      // The two kinds of run alternate, so a slow spell of the machine tends to fall on both.
      for (int k = 0; k < 3; ++k) {
        // INT_MAX loop heads between polls: the host is never asked.
        quiet = std::min(quiet, run(c.alpha, c.beta, c.p0, c.p1, c.p2, c.nmax, threads, INT_MAX).seconds);
        polled = std::min(polled, run(c.alpha, c.beta, c.p0, c.p1, c.p2, c.nmax, threads, 4096).seconds);
      }
      // With 2.00 s unpolled and 2.05 s polled the cost is 2.5%; timing noise can make it negative
      // when the polled run happens to be faster.
      std::printf("%-44s %8d %12.3f %12.3f %7.1f%%\n", c.name, threads, quiet, polled,
                  100 * (polled / quiet - 1));
    }
  }
  return 0;
}
