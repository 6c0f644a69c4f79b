// F(x; n, p) of one rate, computed on first use and kept, for the fast
// Jones search: its rows are read in the hot loop, so the class is all here.
#ifndef TARNWICK_JONES_LAZY_CDF_H
#define TARNWICK_JONES_LAZY_CDF_H

#include <scythestat/distributions.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

#include "search_arena.h"
#include "search_frame.h"

namespace tarnwick {
namespace jones_fast {

// The states of a LazyCdf entry: empty, being computed, or a value's bits
// plus kShift.
constexpr std::uint64_t kEmpty = 0, kBusy = 1, kShift = 2;

// F(x; n, p) for one rate, computed by scythe::pbinom the first time it is
// needed and kept: exactly the double the kernel returns, read by any thread.
//
// Rows are allocated when first needed. An entry is 0 while empty, 1 while a
// thread computes it, and else the bits of its value plus 2. The thread that
// turns an entry from 0 to 1 computes it; one that finds it at 1 waits the
// moment one kernel call takes. A value whose bits plus 2 would wrap (no
// value in [0, 1] does) is not kept: its entry goes back to 0 and every
// reader computes it afresh. fill() lets threads that need the same entries
// share them out instead of computing each one twice.
class LazyCdf {
 public:
  // Rows are taken from `arena`, which outlives the table.
  LazyCdf(double p, int max_n, SearchArena& arena)
      : p_(p),
        max_n_(std::max(max_n, -1)),
        arena_(arena),
        rows_(new std::atomic<std::atomic<std::uint64_t>*>[max_n_ + 1]) {
    for (int n = 0; n <= max_n_; ++n) rows_[n].store(nullptr, std::memory_order_relaxed);
  }
  LazyCdf(const LazyCdf&) = delete;
  LazyCdf& operator=(const LazyCdf&) = delete;

  // As BinomialTable::cdf: 0 below 0 and 1 from n on. The hot loop reads
  // it for every (r1, r2): the kept value is read here, inline, and the
  // rest (a row or an entry not yet formed) out of line in
  // jones_lazy_cdf.cpp.
  double cdf(int n, std::int64_t x) const {
    if (x < 0) return 0.0;
    if (x >= n) return 1.0;
    std::atomic<std::uint64_t>* r = rows_[n].load(std::memory_order_acquire);
    if (r != nullptr) {
      const std::uint64_t stored = r[x].load(std::memory_order_acquire);
      if (stored > kBusy) return decode(stored);
    }
    return cdf_formed(n, x);
  }

  // Computes the entries x = first .. last of row n (clipped to 0 .. n - 1)
  // that no thread has taken yet. False when the search must stop.
  bool fill(int n, std::int64_t first, std::int64_t last, SearchControl& control) const {
    first = std::max<std::int64_t>(first, 0);
    last = std::min<std::int64_t>(last, std::int64_t{n} - 1);
    if (first > last) return true;
    std::atomic<std::uint64_t>* r = row(n);
    for (std::int64_t x = first; x <= last; ++x) {
      if (control.should_stop()) return false;
      std::uint64_t stored = r[x].load(std::memory_order_relaxed);
      if (stored == kEmpty &&
          r[x].compare_exchange_strong(stored, kBusy, std::memory_order_acq_rel))
        compute(r[x], n, x);
    }
    return true;
  }

 private:
  static double decode(std::uint64_t stored) {
    stored -= kShift;
    double value;
    std::memcpy(&value, &stored, sizeof value);
    return value;
  }

  // cdf() of an entry that is not kept yet: forms its row and entry, or
  // waits for the thread that forms it.
  double cdf_formed(int n, std::int64_t x) const;
  // The entry is this thread's (it holds kBusy).
  double compute(std::atomic<std::uint64_t>& entry, int n, std::int64_t x) const;
  std::atomic<std::uint64_t>* row(int n) const;

  double p_;
  int max_n_;
  SearchArena& arena_;
  std::unique_ptr<std::atomic<std::atomic<std::uint64_t>*>[]> rows_;
};

}  // namespace jones_fast
}  // namespace tarnwick

#endif
