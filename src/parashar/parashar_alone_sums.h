// The alone branch's two sums of each option, kept for one n21 while the
// search below a task sums that branch per candidate (its menu being over
// the memory budget).
#ifndef TARNWICK_PARASHAR_ALONE_SUMS_H
#define TARNWICK_PARASHAR_ALONE_SUMS_H

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace tarnwick {
namespace parashar_fast {

// Below one subgroup-1 choice and one n21, every both-continue choice
// (n22, r21, r2) that passes its tests walks the alone branch of r21 again,
// and its options' factors b0 = (1 - F(r2s - 1; n21, p0)) + pass_sum(...)
// and b1 (the same under p2) depend on (n21, r21, n22s, r2s) alone. Each is
// summed the first time it is needed and read after that: the same double
// from the same operations, so every test reads what it would have summed.
// Rows are kept by (r21 - first r21, n22s), `width` options each (those of
// final_range(n21 + n22s, r21)), in an arena that a new n21 empties; past
// the cap in force when it was made (set_parashar_alone_sums_cap()) no row
// is kept and the caller sums as before.
extern std::atomic<std::size_t> alone_sums_cap_setting;

class AloneSums {
 public:

  // Makes n21, with `rows` rows n22s = 0 .. rows - 1 for each of its
  // `r21_count` stage-1 boundaries, the one whose sums are kept.
  void use(int n21, std::size_t r21_count, std::size_t rows) {
    if (n21 == n21_) return;
    n21_ = n21;
    rows_ = rows;
    if (++stamp_ == 0) {  // after 2^32 changes: every stamp is stale again
      std::fill(row_stamp_.begin(), row_stamp_.end(), 0u);
      stamp_ = 1;
    }
    if (row_stamp_.size() < r21_count * rows) {
      row_stamp_.resize(r21_count * rows, 0u);
      row_at_.resize(r21_count * rows);
    }
    used_ = 0;
  }

  // The row of r21 index k and n22s, `width` pairs (b0, b1), NaN where not
  // yet summed; null past the cap or outside the rows. The pointer holds
  // until the next call.
  double* row(std::size_t k, int n22s, std::size_t width) {
    if (n22s < 0 || static_cast<std::size_t>(n22s) >= rows_) return nullptr;
    const std::size_t at = k * rows_ + static_cast<std::size_t>(n22s);
    if (at >= row_stamp_.size()) return nullptr;
    if (row_stamp_[at] == stamp_) return values_.data() + row_at_[at];
    const std::size_t size = 2 * width;
    if (used_ + size > most_values_) return nullptr;
    if (values_.size() < used_ + size)
      values_.resize(std::min(most_values_, std::max(2 * values_.size(), used_ + size)));
    double* values = values_.data() + used_;
    std::fill(values, values + size, std::numeric_limits<double>::quiet_NaN());
    row_stamp_[at] = stamp_;
    row_at_[at] = used_;
    used_ += size;
    return values;
  }

 private:
  std::size_t most_values_ = alone_sums_cap_setting.load();
  int n21_ = -1;
  std::size_t rows_ = 0;
  std::uint32_t stamp_ = 0;
  // A row is kept for the current n21 when its stamp is stamp_.
  std::vector<std::uint32_t> row_stamp_;
  std::vector<std::size_t> row_at_;
  std::vector<double> values_;
  std::size_t used_ = 0;
};

}  // namespace parashar_fast
}  // namespace tarnwick

#endif
