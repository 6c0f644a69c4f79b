// The least costs of the alone branch and the bounds on EN they give, with
// their proofs (see parashar_cost_bounds.h).
#include "parashar_cost_bounds.h"

#include <algorithm>
#include <cmath>

#include "binomial_sums.h"
#include "parashar_menus.h"
#include "parashar_power_bounds.h"

namespace tarnwick {
namespace parashar_fast {
namespace {

// The margins kTwoToMinus40 and kTwoToMinus1000 are the menus'.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The largest float no larger than c >= 0 (FLT_MAX for a c beyond it).
float float_at_most(double c) {
  float down = static_cast<float>(c);
  if (static_cast<double>(down) > c) down = std::nextafter(down, -std::numeric_limits<float>::infinity());
  return down;
}

}  // namespace

bool bound_exceeds(double lower_bound, double best) {
  return SearchControl::exceeds(lower_bound * (1 - kTwoToMinus40) - kTwoToMinus1000, best);
}

// A candidate's EN is fl(fl(w en2) + v'), w = fl(s1 n22s), with v' the
// v of its own n22 (v' >= v: v rises with n22, and rounding is monotone)
// and fl(n22s en2) >= cost. Every quantity is non-negative and each product
// and sum is rounded once: fl(w en2) >= s1 n22s en2 (1 - 2^-53)^2 - 2^-1075
// and n22s en2 >= cost / (1 + 2^-53), so EN >= (v + s1 cost)(1 - 2^-50) -
// 2^-1074. The bound fl(v + fl(s1 cost)) is at most (v + s1 cost)(1 +
// 2^-52), so EN >= bound (1 - 2^-49) - 2^-1074, and bound_exceeds() asks for
// the bound less far wider margins (2^-40 of it and 2^-1000) to exceed
// best. An infinite cost (no option at all) exceeds every positive best.
bool AloneCostBounds::exceeds(double v, double s1, double cost, double best) {
  return bound_exceeds(v + s1 * cost, best);
}

AloneCostBounds::AloneCostBounds(const ParasharFastShared& f, double bound, int filled_rows)
    : f_(f),
      bound_(bound),
      filled_rows_(filled_rows),
      last_n21_(static_cast<int>(std::min<double>(f.call.nmax, std::floor(bound)))),
      column_step_(2 * f.call.alpha / kColumns),
      inverse_step_(column_step_ > 0 ? 1 / column_step_ : 0),
      tables_(static_cast<std::size_t>(std::max(last_n21_, -1) + 1) * kCells,
              std::numeric_limits<float>::infinity()),
      largest_N1_(f.call.nmax) {}

// Both start from a guess within a step or two of the answer, then step to
// the answer by the comparisons that define it, so the guess's rounding
// never matters. Inline: build() places millions of options with them.
inline int AloneCostBounds::column_at_least(double x) const {
  const auto X = [this](int i) { return static_cast<double>(i) * column_step_; };
  if (!(x <= X(kColumns - 1))) return kColumns;
  if (!(x > 0)) return 0;  // X(0) = 0
  int i = std::min(kColumns - 1, static_cast<int>(x * inverse_step_) + 1);
  while (i > 0 && X(i - 1) >= x) --i;
  while (X(i) < x) ++i;
  return i;
}

inline int AloneCostBounds::row_at_most(double y) const {
  const auto Y = [](int j) { return static_cast<double>(j) / kRows; };
  if (!(y >= Y(1))) return 0;
  if (y >= 1) return kRows;
  int j = static_cast<int>(y * kRows);
  while (j < kRows && Y(j + 1) <= y) ++j;
  while (j > 1 && Y(j) > y) --j;
  return j;
}

// A passing candidate has fl(fl(R1[0] + R2[0]) + t) <= alpha, t = fl(b0
// s1); fl(R1[0] + R2[0]) is at least error_floor, so fl(error_floor + t) <=
// alpha (rounding is monotone), error_floor + t <= alpha (1 + 2^-52), and
// with t >= b0 s1 (1 - 2^-53) - 2^-1075, b0 <= (alpha - error_floor + alpha
// 2^-52 + 2^-1075) / (s1 (1 - 2^-53)). The x below is that widened by far
// more than its own roundings: every passing b0 is at most it.
//
// It also has fl(R2[1] + fl(b1 s1)) >= 1 - beta (= pf, as the search forms
// it), R2[1] at most power_ceiling, so fl(power_ceiling + fl(b1 s1)) >= pf,
// power_ceiling + fl(b1 s1) >= pf (1 - 2^-52), and with fl(b1 s1) <= b1 s1
// (1 + 2^-53) + 2^-1075, b1 >= (pf - power_ceiling - pf 2^-52 - 2^-1075) /
// (s1 (1 + 2^-53)). The y below is that narrowed by far more than its own
// roundings (or -infinity, row 0, when the power lacking may be none).
AloneNeed AloneCostBounds::need(double error_floor, double power_ceiling, double s1) const {
  AloneNeed need;
  if (!(s1 > 0)) {
    need.free = true;
    return need;
  }
  const double alpha = f_.call.alpha;
  const double x =
      ((alpha - error_floor) + (std::fabs(alpha) + 1) * kTwoToMinus40) / s1 * (1 + kTwoToMinus40);
  need.column = column_at_least(x);
  return with_power(need, power_ceiling, s1);
}

AloneNeed AloneCostBounds::with_power(AloneNeed need, double power_ceiling, double s1) const {
  if (need.free) return need;
  const double pf = f_.power_floor;
  const double lacking =
      (pf - power_ceiling) - (std::fabs(pf) + std::fabs(power_ceiling) + 1) * kTwoToMinus40;
  need.row = lacking > 0 ? row_at_most(lacking / s1 * (1 - kTwoToMinus40)) : 0;
  return need;
}

// The options of (n21, r21) are those of its menu: n22s = 0 .. nmax - n21
// and r2s in final_range(n21 + n22s, r21, p0, p2), with b0, b1 as
// decided_pass() forms them for the menus and the cost fl(n22s en2), en2 the
// running sum of masses from r21, exactly as the menus form it. Each option
// goes to the cell of the smallest column with X >= b0 and the largest row
// with Y <= b1; a cell then takes the least cost of every cell at or left of
// it and at or below it (columns rise with X, rows with Y). An option with
// b0 <= X[i] and b1 >= Y[j] lies in a cell of column at most i and row at
// least j, so the cell (i, j) holds a cost no larger than its (a float at
// most that double). An option placed with a smaller b0 or a larger b1 than
// its own lies in such a cell too: a placement may err only that way.
//
// b0 and b1 are not summed per option here but carried from row to row.
// decided_pass() of rate p is the sum C_n(s) = sum_{i >= r21} b(i; n21)
// G_n(s - i), G_n(k) = P(Bin(n, p) >= k) (1 for k <= 0), and G_{n+1}(k) =
// p G_n(k - 1) + (1 - p) G_n(k), so C_{n+1}(s) = p C_n(s - 1) + (1 - p)
// C_n(s), with C_n(r21 - 1) = P(X21 >= r21) for every n and C_n(s) = 0 for
// s > n21 + n. Row 0 is decided_pass() itself, 1 - F(s - 1; n21). Every
// step is a convex combination of values in [0, 1] rounded a few times, so
// after n steps the carried value is within n 2^-50 of the exact sum, and
// decided_pass() (a sum of at most n21 + 2 terms of tabulated values, each
// within 2^-40 of its exact value) is within far less than 2^-30 of it
// too; for n, n21 <= 1000 the two differ by less than kCarryMargin = 2^-20,
// and each option is placed with b0 less and b1 more than that margin.
// This costs a row O(n21 + n22s) operations instead of O(n21) per option.
//
// Rows are enumerated while the cheapest option of a row, at its first r2s,
// costs at most twice what the bound leaves beyond n21: a candidate pays
// s1 times that cost, and where s1 >= 1/2 a dearer option already exceeds
// the bound. The first r2s of a row never falls as n22s rises (round(N p0)
// never falls as N does), nor does en2 as r2s rises, so no option of a later
// row costs less than the first one not enumerated; and none has b1 above
// the cap of (n21, r21) (alone_pass_cap(), R3's factor under p2 at any
// n22s and r2s). One point of cost that first cost, b0 = 0 and b1 = cap, in
// column 0 and the row of the cap, stands for all of them: wherever one of
// them counts, it counts too, with a cost no larger. The same holds for the
// rows beyond those of the binomial tables filled when the tables are
// built.
namespace {

constexpr double kCarryMargin = 1.0 / (1 << 20);

// C_n(r21 + j) of one rate for j = 0 .. last, carried over n as build()
// describes. A value at j is carried from those at j - 1 and j alone, so
// the values above the last j that will ever be read are not carried.
class CarriedPass {
 public:
  // Row n = 0 of rate p, from table t (row n21 filled), for j up to last.
  void start(const BinomialTable& t, double p, int n21, std::int64_t r21, std::int64_t last) {
    p_ = p;
    q_ = 1 - p;
    size_ = static_cast<std::size_t>(std::max<std::int64_t>(last + 1, 0));
    values_.clear();
    for (std::int64_t s = r21; s <= n21 && values_.size() < size_; ++s)
      values_.push_back(1 - t.cdf(n21, s - 1));
    below_ = values_.empty() ? 0.0 : values_.front();
  }
  // From row n to row n + 1.
  void step() {
    if (values_.size() < size_) values_.push_back(0.0);
    if (values_.empty()) return;
    for (std::size_t j = values_.size() - 1; j > 0; --j)
      values_[j] = p_ * values_[j - 1] + q_ * values_[j];
    values_[0] = p_ * below_ + q_ * values_[0];
  }
  // j <= last; above the values of row n (j > n21 - r21 + n), 0.
  double at(std::size_t j) const { return j < values_.size() ? values_[j] : 0.0; }

 private:
  double p_ = 0, q_ = 1;
  double below_ = 0;  // C_n(r21 - 1), the same for every n
  std::size_t size_ = 0;
  std::vector<double> values_;
};

}  // namespace

void AloneCostBounds::build(int n21) {
  const ParasharSetting& s = f_.call;
  const BinomialTable& t0 = f_.null_rate;
  const BinomialTable& t2 = f_.alt2;
  float* const table = tables_.data() + static_cast<std::size_t>(n21) * kCells;
  const auto place = [&](double b0, double b1, double cost) {
    float& kept = table[cell(column_at_least(b0), row_at_most(b1))];
    kept = std::min(kept, float_at_most(cost));
  };
  const BoundaryRange r21_range = stage1_range(n21, s.p0, s.p2);
  const int last_row = std::min(s.nmax - n21, filled_rows_);
  const double reach = 2 * (bound_ - n21);
  std::vector<double> en2;  // en2[k]: alone_goes_on at r2s = r21 + k
  CarriedPass pass0, pass2;
  for (std::int64_t r21 = r21_range.first; r21 <= r21_range.last; ++r21) {
    const double cap = f_.power_cap(n21, r21);
    en2.assign(1, 0.0);
    const auto en2_at = [&](std::int64_t r2s) {
      while (static_cast<std::int64_t>(en2.size()) <= r2s - r21)
        en2.push_back(en2.back() + t0.mass(n21, r21 + static_cast<std::int64_t>(en2.size()) - 1));
      return en2[static_cast<std::size_t>(r2s - r21)];
    };
    // The largest r2s of any row read: final_range()'s upper end never
    // falls as n22s rises.
    const std::int64_t last_j = f_.subgroup2_final(n21 + last_row, r21).last - r21;
    pass0.start(t0, s.p0, n21, r21, last_j);
    pass2.start(t2, s.p2, n21, r21, last_j);
    int n22s = 0;
    for (; n22s <= last_row; ++n22s) {
      if (n22s > 0) {
        pass0.step();
        pass2.step();
      }
      const BoundaryRange r2s_range = f_.subgroup2_final(n21 + n22s, r21);
      if (r2s_range.empty()) continue;
      if (static_cast<double>(n22s) * en2_at(r2s_range.first) > reach) break;
      for (std::int64_t r2s = r2s_range.first; r2s <= r2s_range.last; ++r2s) {
        const std::size_t j = static_cast<std::size_t>(r2s - r21);
        place(pass0.at(j) - kCarryMargin, pass2.at(j) + kCarryMargin,
              static_cast<double>(n22s) * en2_at(r2s));
      }
    }
    // The rows from n22s on, if any, by one point.
    for (; n22s <= s.nmax - n21; ++n22s) {
      const BoundaryRange r2s_range = f_.subgroup2_final(n21 + n22s, r21);
      if (r2s_range.empty()) continue;
      place(0, cap, static_cast<double>(n22s) * en2_at(r2s_range.first));
      break;
    }
  }
  for (int i = 0; i <= kColumns; ++i)
    for (int j = kRows; j >= 0; --j) {
      float& kept = table[cell(i, j)];
      if (j < kRows) kept = std::min(kept, table[cell(i, j + 1)]);
      if (i > 0) kept = std::min(kept, table[cell(i - 1, j)]);
    }
}

// Below a choice (n11, r11, r1) every candidate has n21 + s1 n22s alone_goes_on
// of at least this: its R1[0] is at least 0, its R2[1] at most A <= both_go_on
// (A and both_go_on sum the same masses in the same order, A's each times a
// factor at most 1) and both_go_on at most the whole window from r11,
// both_go_on of any r1 being a prefix of it. An n21 beyond last_n21() gives an
// EN above the bound on its own. No r1 passes the power test when the cap of
// (n11, r11) under p1 fails it: R1[1] is decided_pass() under p1, which
// alone_pass_cap() bounds for every r1 >= r11 as it does R3's factor.
double AloneCostBounds::stage1_share(int n11, std::int64_t r11) const {
  const BoundaryRange r11_range = stage1_range(n11, f_.call.p0, f_.call.p1);
  return stage1_[stage1_start_[n11] + static_cast<std::size_t>(r11 - r11_range.first)];
}

double AloneCostBounds::stage1_share_of(int n11, std::int64_t r11) const {
  const BinomialTable& t0 = f_.null_rate;
  if (f_.power_floor > alone_pass_cap(f_.alt1, n11, r11)) return kInfinity;
  const double s1 = t0.cdf(n11, r11 - 1);
  if (!(s1 > 0)) return 0;
  const double whole_window =
      r11 <= n11 ? ascending_mass_sum(t0, n11, r11, n11) : 0.0;
  const AloneNeed any = need(0, whole_window, s1);
  double least = static_cast<double>(last_n21_) + 1;
  for (int n21 = 0; n21 <= last_n21_; ++n21)
    least = std::min(least, static_cast<double>(n21) + s1 * least_cost(n21, any));
  return least;
}

// EN >= v + s1 n22s alone_goes_on - rounding with v >= n12 both_go_on + n11 +
// n21, and the bound is fl(n12 both_go_on) + n11 plus stage1_share(), each of
// whose terms is at most the candidate's n21 + s1 least_cost (1 + 2^-52): the
// margins of exceeds() cover these few roundings too.
bool AloneCostBounds::exceeds_with_stage1(int n11, int n12, std::int64_t r11, double both_go_on,
                                          double best) const {
  if (n11 > last_n21_) return SearchControl::exceeds(n11, best);
  return bound_exceeds(
      (static_cast<double>(n12) * both_go_on + static_cast<double>(n11)) + stage1_share(n11, r11), best);
}

}  // namespace parashar_fast
}  // namespace tarnwick
