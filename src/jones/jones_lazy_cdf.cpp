// The parts of LazyCdf that form rows and entries: out of the hot loop,
// which reads kept values only (jones_lazy_cdf.h).
#include "jones_lazy_cdf.h"

namespace tarnwick {
namespace jones_fast {

double LazyCdf::cdf_formed(int n, std::int64_t x) const {
  std::atomic<std::uint64_t>& entry = row(n)[x];
  for (int waits = 0;; ++waits) {
    std::uint64_t stored = entry.load(std::memory_order_acquire);
    if (stored > kBusy) return decode(stored);
    if (stored == kEmpty) {
      if (entry.compare_exchange_strong(stored, kBusy, std::memory_order_acq_rel))
        return compute(entry, n, x);
      continue;
    }
    if (waits > 64) std::this_thread::yield();
  }
}

double LazyCdf::compute(std::atomic<std::uint64_t>& entry, int n, std::int64_t x) const {
  double value;
  try {
    value = scythe::pbinom(static_cast<double>(x), static_cast<unsigned int>(n), p_);
  } catch (...) {
    entry.store(kEmpty, std::memory_order_release);
    throw;
  }
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof value);
  const bool keeps = bits <= std::numeric_limits<std::uint64_t>::max() - kShift;
  entry.store(keeps ? bits + kShift : kEmpty, std::memory_order_release);
  return value;
}

std::atomic<std::uint64_t>* LazyCdf::row(int n) const {
  std::atomic<std::uint64_t>* r = rows_[n].load(std::memory_order_acquire);
  if (r != nullptr) return r;
  std::atomic<std::uint64_t>* fresh =
      arena_.array<std::atomic<std::uint64_t>>(static_cast<std::size_t>(n)).data();
  // The arena value-initialises the entries: each is 0, kEmpty.
  static_assert(kEmpty == 0, "an empty entry is a value-initialised one");
  // When another thread's row wins, r holds it and this one stays unused.
  if (rows_[n].compare_exchange_strong(r, fresh, std::memory_order_acq_rel,
                                       std::memory_order_acquire))
    return fresh;
  return r;
}

}  // namespace jones_fast
}  // namespace tarnwick
