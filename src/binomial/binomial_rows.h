// Binomial masses and distribution values of one rate, tabulated over the
// windows of counts that a computation reads, for a few sizes.
//
// A figure that separates into factors of one rate each is evaluated once
// per distinct rate; within a factor the sums of binomial_sums.h read the
// same kernel values several times (the pass sum and the below sum of a
// subgroup share every term). The rows hold those values once, for the
// sizes and windows the factor asks for, not the whole table of a
// BinomialTable.
//
// An entry is what scythe::dbinom or scythe::pbinom returns for its
// arguments, and a value outside every tabulated window is asked of the
// kernel itself, so a sum over the rows is the same double as the sum over
// BinomialKernels whatever windows were tabulated: the windows decide the
// speed only, never a result.
#ifndef TARNWICK_BINOMIAL_ROWS_H
#define TARNWICK_BINOMIAL_ROWS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "binomial_sums.h"

namespace tarnwick {

class BinomialRows {
 public:
  explicit BinomialRows(double p) : kernels_(p) {}

  // Tabulates b(x; n, p) for x = first, ..., last, held within 0 .. n
  // (above n the mass is 0 by rule and the kernel says so at once).
  void tabulate_mass(unsigned int n, std::int64_t first, std::int64_t last) {
    add(mass_rows_, n, std::max<std::int64_t>(first, 0),
        std::min<std::int64_t>(last, n), false);
  }

  // Tabulates F(x; n, p) for x = first, ..., last, held within 0 .. n - 1
  // (below 0 and from n on the kernel gives 0 and 1 by rule).
  void tabulate_cdf(unsigned int n, std::int64_t first, std::int64_t last) {
    add(cdf_rows_, n, std::max<std::int64_t>(first, 0),
        std::min<std::int64_t>(last, std::int64_t{n} - 1), true);
  }

  // Tabulates what the two-stage sums of binomial_sums.h read for the
  // stage-1 counts i = first, ..., last among na patients and a boundary s
  // over both stages: b(i; na) and F(s - i - 1; nb).
  void tabulate_two_stage(unsigned int na, unsigned int nb, std::int64_t first,
                          std::int64_t last, std::int64_t s) {
    tabulate_mass(na, first, last);
    tabulate_cdf(nb, s - last - 1, s - first - 1);
  }

  double mass(unsigned int n, std::int64_t x) const {
    const double* hit = find(mass_rows_, n, x);
    return hit != nullptr ? *hit : kernels_.mass(n, x);
  }

  double cdf(unsigned int n, std::int64_t x) const {
    const double* hit = find(cdf_rows_, n, x);
    return hit != nullptr ? *hit : kernels_.cdf(n, x);
  }

 private:
  struct Row {
    unsigned int n;
    std::int64_t first;
    std::vector<double> values;
  };

  // A window longer than this is left to the kernels: it gives the same
  // doubles, at the calculators' own cost in time, without holding
  // gigabytes for a size no served design has.
  static constexpr std::int64_t kLongestRow = std::int64_t{1} << 20;

  void add(std::vector<Row>& rows, unsigned int n, std::int64_t first,
           std::int64_t last, bool cdf) {
    if (first > last || last - first >= kLongestRow) return;
    Row row{n, first, {}};
    row.values.reserve(static_cast<std::size_t>(last - first + 1));
    for (std::int64_t x = first; x <= last; ++x)
      row.values.push_back(cdf ? kernels_.cdf(n, x) : kernels_.mass(n, x));
    rows.push_back(std::move(row));
  }

  // A factor tabulates at most two rows of a kind, so a scan finds one at
  // once.
  static const double* find(const std::vector<Row>& rows, unsigned int n,
                            std::int64_t x) {
    for (const Row& row : rows) {
      if (row.n != n || x < row.first) continue;
      const std::int64_t at = x - row.first;
      if (at < static_cast<std::int64_t>(row.values.size()))
        return &row.values[static_cast<std::size_t>(at)];
    }
    return nullptr;
  }

  BinomialKernels kernels_;
  std::vector<Row> mass_rows_;
  std::vector<Row> cdf_rows_;
};

}  // namespace tarnwick

#endif
