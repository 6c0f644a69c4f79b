#include "work_shares.h"

#include <algorithm>
#include <memory>
#include <new>

namespace tarnwick {

namespace {
std::atomic<std::int64_t> process_heads{0};
}  // namespace

std::int64_t loop_heads_spent() { return process_heads.load(std::memory_order_relaxed); }

void add_loop_heads(std::int64_t heads) {
  process_heads.fetch_add(heads, std::memory_order_relaxed);
}

void RunProgress::place_lines(int threads) {
  threads_ = threads;
  const std::size_t count = static_cast<std::size_t>(threads);
  std::size_t space = (count + 1) * sizeof(ThreadProgress);
  storage_.reset(new unsigned char[space]);
  void* at = storage_.get();
  at = std::align(alignof(ThreadProgress), count * sizeof(ThreadProgress), at, space);
  lines_ = static_cast<ThreadProgress*>(at);
  for (std::size_t t = 0; t < count; ++t) new (lines_ + t) ThreadProgress();
}

double RunProgress::done_share() {
  if (!(total_weight > 0)) return 0.0;
  double weight = 0, heads = 0, current = 0;
  for (int t = 0; t < threads_; ++t) {
    weight += lines_[t].weight.load(std::memory_order_relaxed);
    heads += lines_[t].heads.load(std::memory_order_relaxed);
    current += lines_[t].current.load(std::memory_order_relaxed);
  }
  double share = 0;
  if (!weights_in_heads) {
    share = weight / total_weight;
  } else {
    constexpr double kPriorShare = 0.01;
    const double prior = kPriorShare * total_weight;
    const double per_weight = (heads + prior) / (weight + prior);
    const double spent = heads + current;
    const double left = std::max(per_weight * (total_weight - weight) - current, 0.0);
    share = spent + left > 0 ? spent / (spent + left) : 0.0;
  }
  shown_ = std::max(shown_, std::min(1.0, share));
  return shown_;
}

WorkShares::WorkShares(Host& whole)
    : whole_(whole), start_(loop_heads_spent()), run_start_(start_) {}

double WorkShares::spent() const { return static_cast<double>(loop_heads_spent() - start_); }

double WorkShares::unweighed_spent() const {
  return unweighed_before_ +
         (run_in_heads_ ? 0.0 : static_cast<double>(loop_heads_spent() - run_start_));
}

void WorkShares::expect_work(double units, bool in_loop_heads) {
  unweighed_before_ = unweighed_spent();
  run_in_heads_ = in_loop_heads;
  run_start_ = loop_heads_spent();
  const double work = units > 0 ? units : 0;
  run_estimate_ = in_loop_heads ? work : work * heads_per_unit_;
}

void WorkShares::report_progress(double done) {
  // The counts are read on R's thread while others add to them: the
  // estimate may lag a flush, never the bar's rule that it does not fall.
  const double run_spent = static_cast<double>(loop_heads_spent() - run_start_);
  const double share = std::min(std::max(done, 0.0), 1.0);
  // The run's own work: its estimate before it ran, weighed as the share
  // kPriorShare of the run, and what it spent over the share it has done.
  // A run with no estimate (none given, or no tasks: a preparation) has
  // spent what it holds until its share says otherwise.
  double run_left = 0;
  if (run_estimate_ > 0 || share > 0)
    run_left = std::max((run_spent + kPriorShare * run_estimate_) / (share + kPriorShare) - run_spent, 0.0);
  const double spent_now = spent();
  const double left = run_left + std::max(later_, later_floor_ * unweighed_spent());
  const double whole = spent_now + left;
  if (whole > 0) shown_ = std::max(shown_, std::min(1.0, spent_now / whole));
  whole_.report_progress(shown_);
}

}  // namespace tarnwick
