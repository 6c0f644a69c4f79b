// Binomial masses and distribution values of one rate, tabulated for every
// count up to a largest number of patients.
//
// An entry is exactly what scythe::dbinom or scythe::pbinom returns for its
// arguments, so a sum of binomial_sums.h over a table is the same double as
// over the kernels. The table serves rates in [0, 1] only: with such a rate
// the kernels raise nothing.
#ifndef TARNWICK_BINOMIAL_TABLE_H
#define TARNWICK_BINOMIAL_TABLE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tarnwick {

// The largest count the fast searches tabulate: three tables of it take
// 24 MB, and a search that large would not end anyway.
constexpr int kLargestTabulatedN = 1000;

namespace binomial {
// Whether p is a rate the tables, the kernels and the analyses serve: in
// [0, 1] (NaN is none).
inline bool is_rate(double p) { return p >= 0 && p <= 1; }
}  // namespace binomial

class BinomialTable {
 public:
  // Rows for n = 0, ..., max_n, filled by fill_row() before they are read;
  // several threads may fill different rows at once.
  BinomialTable(double p, int max_n);

  // Fills row n unless it is filled already.
  void fill_row(int n);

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

 private:
  // Row n holds (mass, cdf) pairs for x = 0, ..., n.
  static std::size_t row_start(int n) {
    return static_cast<std::size_t>(n) * (static_cast<std::size_t>(n) + 1);
  }

  double p_;
  // Left uninitialised until its row is filled: the rows are written by the
  // threads that prepare them, so that no thread touches every page first.
  std::unique_ptr<double[]> values_;
  // One byte a row, not vector<bool>: threads fill different rows at once.
  std::vector<char> filled_;
};

}  // namespace tarnwick

#endif
