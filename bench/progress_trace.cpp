// Prints how the progress share of one Parashar search follows the work it
// spends: at about 25 moments of the run the share shown, the share of the
// call's loop heads spent by then and the time left a host would show
// (elapsed times share left over share done), then whether the share was
// monotone and its largest distance from the work done at any update.
//
//   progress_trace alpha beta p0 p1 p2 nmax [threads [smaller nmax]]
//
// Built like bench/frame_bench.cpp (see bench/run.sh), with this file in
// its place; pin it to a core (taskset -c) for steady times.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host.h"
#include "parashar_search.h"
#include "search_frame.h"

namespace {

using Clock = std::chrono::steady_clock;

// Records every share it is told, with the heads spent and the time then.
struct TraceHost final : tarnwick::Host {
  struct Update {
    double share;
    std::int64_t heads;
    double seconds;
  };
  Clock::time_point start = Clock::now();
  std::vector<Update> updates;
  tarnwick::StopRequest stop_requested() override { return tarnwick::StopRequest::none; }
  int polls_per_check() const override { return 4096; }
  void report_progress(double done) override {
    updates.push_back({done, tarnwick::loop_heads_spent(),
                       std::chrono::duration<double>(Clock::now() - start).count()});
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr, "usage: %s alpha beta p0 p1 p2 nmax [threads [smaller nmax]]\n", argv[0]);
    return 2;
  }
  const tarnwick::ParasharSetting setting{std::atof(argv[1]), std::atof(argv[2]),
                                          std::atof(argv[3]), std::atof(argv[4]),
                                          std::atof(argv[5]), std::atoi(argv[6])};
  tarnwick::RunOptions options;
  options.nthreads = argc > 7 ? std::atoi(argv[7]) : 1;
  if (argc > 8) tarnwick::set_parashar_smaller_nmax(std::atoi(argv[8]));
  TraceHost host;
  const std::int64_t before = tarnwick::loop_heads_spent();
  const tarnwick::SearchRun run = tarnwick::run_parashar_fast(setting, options, host);
  const double seconds = std::chrono::duration<double>(Clock::now() - host.start).count();
  const double total = static_cast<double>(tarnwick::loop_heads_spent() - before);
  bool found = false;
  for (const tarnwick::SizeSlot& slot : run.slots) found = found || slot.found;
  std::printf("%s, %.2f s, %.3g loop heads, %zu updates\n",
              found ? "a design found" : "no design", seconds, total, host.updates.size());
  double worst = 0, last = 0, next = 0;
  bool monotone = true;
  for (const TraceHost::Update& u : host.updates) {
    const double work = static_cast<double>(u.heads - before) / total;
    monotone = monotone && u.share >= last;
    last = u.share;
    worst = std::max(worst, std::fabs(u.share - work));
    if (u.seconds < next) continue;
    next += seconds / 25;
    if (u.share > 0.005)
      std::printf("  %6.2f s  share %5.1f %%  work %5.1f %%  time left %6.1f s\n", u.seconds,
                  100 * u.share, 100 * work, u.seconds * (1 - u.share) / u.share);
    else
      std::printf("  %6.2f s  share %5.1f %%  work %5.1f %%\n", u.seconds, 100 * u.share,
                  100 * work);
  }
  std::printf("monotone: %s; largest |share - work| at an update: %.3f\n",
              monotone ? "yes" : "no", worst);
  return 0;
}
