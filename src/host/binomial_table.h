// Binomial masses and distribution values of one rate, tabulated for every
// count up to a largest number of patients.
//
// An entry is exactly what scythe::dbinom or scythe::pbinom returns for its
// arguments, so a sum formed from entries in the same order as from the
// kernels is the same double. The table serves rates in [0, 1] only: with
// such a rate the kernels raise nothing.
#ifndef TARNWICK_BINOMIAL_TABLE_H
#define TARNWICK_BINOMIAL_TABLE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnwick {

class BinomialTable {
 public:
  // Rows for n = 0, ..., max_n, filled by fill_row() before they are read;
  // several threads may fill different rows at once.
  BinomialTable(double p, int max_n);

  // Fills row n unless it is filled already.
  void fill_row(int n);
  void fill_all();

  int max_n() const { return max_n_; }

  // b(x; n, p) for 0 <= x; 0 above n, as the kernel gives.
  double mass(int n, std::int64_t x) const {
    return x > n ? 0.0 : values_[row_start(n) + 2 * static_cast<std::size_t>(x)];
  }

  // F(x; n, p): 0 below 0 and 1 from n on, as the kernel gives.
  double cdf(int n, std::int64_t x) const {
    if (x < 0) return 0.0;
    if (x >= n) return 1.0;
    return values_[row_start(n) + 2 * static_cast<std::size_t>(x) + 1];
  }

  // The sum of b(x; n, p) over x = first, ..., last in ascending order,
  // formed as tarnwick::mass_sum forms it.
  double mass_sum(int n, std::int64_t first, std::int64_t last) const {
    double sum = 0;
    if (first > last) return sum;
    sum += mass(n, first);
    const std::int64_t end = last < n ? last : n;
    for (std::int64_t x = first + 1; x <= end; ++x) sum += mass(n, x);
    return sum;
  }

 private:
  // Row n holds (mass, cdf) pairs for x = 0, ..., n.
  static std::size_t row_start(int n) {
    return static_cast<std::size_t>(n) * (static_cast<std::size_t>(n) + 1);
  }

  double p_;
  int max_n_;
  std::vector<double> values_;
  // One byte a row, not vector<bool>: threads fill different rows at once.
  std::vector<char> filled_;
};

}  // namespace tarnwick

#endif
