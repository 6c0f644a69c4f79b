// The progress a search reports: the share done of one run of the frame,
// formed from what its threads publish, and the share of a search made of
// several runs (WorkShares).
#ifndef TARNWICK_WORK_SHARES_H
#define TARNWICK_WORK_SHARES_H

#include <atomic>
#include <cstdint>
#include <memory>

#include "host.h"

namespace tarnwick {

// The loop heads (calls of SearchControl::should_stop() and
// should_stop_now()) that every search of the process has met so far: the
// work the searches have done, in the unit they spend it in. Each thread
// adds its own in batches, so the count runs behind by at most a few
// thousand heads per thread while a search runs.
std::int64_t loop_heads_spent();

// Adds a thread's batch of loop heads to the process's count.
void add_loop_heads(std::int64_t heads);

// What one thread of a run has done, on a line of its own: the weight and
// the loop heads of its finished indices, which only grow, and the heads
// spent so far on the one it searches.
struct alignas(64) ThreadProgress {
  std::atomic<double> weight{0};
  std::atomic<double> heads{0};
  std::atomic<double> current{0};
};

// The share done of one run of the frame, formed on R's thread from the
// lines its threads write.
class RunProgress {
 public:
  // One line per thread of a team of `threads`, each on a cache line of its
  // own.
  void place_lines(int threads);
  ThreadProgress* line(int thread) { return lines_ + thread; }
  int threads() const { return threads_; }

  // The sum of the run's weights, and whether they are loop heads
  // (SearchWork::weigh), so that the heads spent, those of the tasks being
  // searched included, measure the share done.
  double total_weight = 0;
  bool weights_in_heads = false;

  // The share of the run done, read on R's thread only; it never falls.
  // Without weights in loop heads it is the share of the weight whose
  // indices are finished. With them it is the share of the heads spent of
  // those spent and those still to spend: the weight left times the heads
  // the finished indices spent per unit of their weight, an estimate that
  // starts from the weights' own (one head per unit, as if kPriorShare of
  // the whole were done so), so that the first few indices do not decide
  // it. It sees what the estimate before the run could not: an incumbent
  // that ends the later indices at once, or indices that cost more.
  double done_share();

 private:
  int threads_ = 0;
  // C++14's new[] does not honour the 64-byte alignment of ThreadProgress,
  // so the lines are placed in storage of their own, aligned by hand.
  std::unique_ptr<unsigned char[]> storage_;
  ThreadProgress* lines_ = nullptr;
  double shown_ = 0;
};

// The host of a search made of several runs of the frame (smaller
// searches, samples, preparations, the main search) whose costs differ by
// orders of magnitude and are known only roughly, each best once it runs:
// it shows the whole's progress on `whole` as one monotone share, the loop
// heads the call has spent over those plus the heads it is estimated still
// to spend. What is left is the current run's own estimate less what it has
// spent, plus the caller's estimate of the work after it
// (set_later_work()). A run's estimate starts from the work it says it
// holds (Host::expect_work()): in loop heads when its weights are heads, or
// its weights times set_heads_per_unit(), and with none, from what it spends
// as its share rises; as its share rises its estimate moves to the heads it
// spent over its share. So a run of a few milliseconds moves the bar by
// little, one that holds nearly all the call's work fills nearly all of it,
// an estimate that was short or long is mended as the run goes, and the bar
// never moves back. It counts the process's loop heads (loop_heads_spent()):
// two searches run at once in one process would each see both's work in
// their share, never in their results.
class WorkShares final : public Host {
 public:
  // The share of a run taken as done by its estimate of its own work
  // before it runs: the weight of that estimate against what it spends
  // over its share done.
  static constexpr double kPriorShare = 0.05;

  explicit WorkShares(Host& whole);
  StopRequest stop_requested() override { return whole_.stop_requested(); }
  int polls_per_check() const override { return whole_.polls_per_check(); }
  void expect_work(double units, bool in_loop_heads) override;
  void report_progress(double done) override;

  // The loop heads the caller expects the search to spend after the run
  // under way (and after the runs it starts next, until this is called
  // again).
  void set_later_work(double heads) { later_ = heads > 0 ? heads : 0; }
  // The later work is taken to be at least `ratio` times the heads spent
  // so far by the runs not weighed in heads (unweighed_spent()), as these
  // grow; 0: no such floor.
  void set_later_floor(double ratio) { later_floor_ = ratio > 0 ? ratio : 0; }
  // The loop heads a unit of the weights of the next runs that are not
  // weighed in heads is taken to cost; 0: unknown.
  void set_heads_per_unit(double heads) { heads_per_unit_ = heads > 0 ? heads : 0; }
  // The loop heads the call has spent so far, and those of them spent by
  // runs whose weights are not loop heads.
  double spent() const;
  double unweighed_spent() const;

 private:
  Host& whole_;
  const std::int64_t start_;
  double later_ = 0;
  double later_floor_ = 0;
  double heads_per_unit_ = 0;
  std::int64_t run_start_;
  bool run_in_heads_ = true;
  double unweighed_before_ = 0;  // by the finished runs not weighed in heads
  double run_estimate_ = 0;
  double shown_ = 0;  // the share last handed on; it never falls
};

}  // namespace tarnwick

#endif
