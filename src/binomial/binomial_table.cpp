/*
 * Allocates all rows at once, unfilled, and computes a row's kernel values on first request.
 */
#include "binomial_table.h"

#include <scythestat/distributions.h>

namespace tarnwick {

// The length is where row max_n + 1 would start: for max_n = 2, 3 * 4 = 12 doubles.
BinomialTable::BinomialTable(double p, int max_n)
    : p_(p),
      values_(new double[max_n >= 0 ? row_start(max_n + 1) : 0]),
      filled_(max_n >= 0 ? max_n + 1 : 0, 0) {}

void BinomialTable::fill_row(int n) {
  if (filled_[n]) return;
  // Set before the values are written, so two threads must not fill the same row at once.
  filled_[n] = 1;
  const unsigned int count = static_cast<unsigned int>(n);
  double* row = values_.get() + row_start(n);
  for (int x = 0; x <= n; ++x) {
    row[2 * x] = scythe::dbinom(static_cast<double>(x), count, p_);
    row[2 * x + 1] = x < n ? scythe::pbinom(static_cast<double>(x), count, p_) : 1.0;
  }
}

}  // namespace tarnwick
