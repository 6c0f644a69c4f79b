// The fast Jones search as it was before the reverse scan and the lazily
// filled tables: kept as the reference the benchmark times the fast search
// against. It is compiled into the benchmark only, never into the package.
//
// The Jones search from tabulated kernel values.
//
// It visits the candidates of the literal search in the same order and
// forms every value that decides a candidate with the same operations on the
// same doubles, so it accepts the same candidates in the same order and
// writes bit-identical outputs. Kernel values come from tables; M1 and M2,
// which do not depend on n22s, are formed once per n2both; M3, which depends
// only on n22s and r2s, once per call. Rates outside [0, 1] or NaN, and
// sizes outside the ranges the search expects, take the literal search.
#include <algorithm>
#include <memory>
#include <vector>

#include "binomial_sums.h"
#include "binomial_table.h"
#include "jones_fast_reference.h"
#include "jones_search.h"
#include "tarnwick.h"

namespace tarnwick {
namespace {

struct Pair {
  double null_value;  // [0], under p0
  double alt_value;   // [1], under the alternative
};

struct JonesFastShared {
  JonesSearchShared stage;  // the setting and the stage quantities
  JonesSetting call;        // stage.setting
  std::int64_t S;        // n11 + n21
  std::int64_t last_n;   // nmax - S: the largest n2both or n22s that can pass
  BinomialTable null_rate, alt1, alt2;
  double power_floor;
  // M3 for n22s = 0 .. last_n and every r2s of m3_range[n22s], the row of
  // n22s starting at m3[m3_start[n22s]].
  std::vector<std::size_t> m3_start;
  std::vector<BoundaryRange> m3_range;
  std::vector<Pair> m3;
};

struct BothBranch {
  std::int64_t r1;
  Pair M1;
  std::size_t first_r2, end_r2;  // its admissible r2: second[first_r2 .. end_r2)
};

struct SecondBoundary {
  std::int64_t r2;
  Pair M2;
};

void jones_fast_worker(const JonesFastShared& f, std::int64_t n2both,
                       SearchControl& control) {
  const JonesSetting& s = f.call;
  const BinomialTable& t0 = f.null_rate;
  const double PET = f.stage.PET;
  const std::int64_t S = f.S;

  const double both_part =
      static_cast<double>(S) * PET + static_cast<double>(S + n2both) * f.stage.EN1;
  if (control.exceeds_incumbent(both_part, S + n2both)) return;
  // Every n22s fails the nmax test when n2both exceeds nmax - S.
  if (n2both > f.last_n) return;

  const int n12 = static_cast<int>(jones_n12(n2both, s.prop2));
  const int n22 = static_cast<int>(n2both) - n12;
  const int N2 = s.n21 + n22;
  const BoundaryRange r1_range = final_boundaries(s.n11 + n12, s.r11, s.p0, s.p1);
  const BoundaryRange r2_range = final_boundaries(N2, s.r21, s.p0, s.p2);

  // The r1 that pass the M1 tests and, for each, the r2 that pass the
  // partial type I error test: none of these depends on n22s.
  std::vector<BothBranch> both;
  std::vector<SecondBoundary> second;
  for (std::int64_t r1 = r1_range.first; r1 <= r1_range.last; ++r1) {
    if (control.should_stop()) return;
    const Pair M1{pass_sum(t0, s.n11, n12, s.r11, s.n11, r1),
                  pass_sum(f.alt1, s.n11, n12, s.r11, s.n11, r1)};
    if (M1.null_value > s.alpha || f.power_floor > M1.alt_value) continue;
    const double A = below_sum(t0, s.n11, n12, s.r11, s.n11, r1);
    BothBranch branch{r1, M1, second.size(), second.size()};
    for (std::int64_t r2 = r2_range.first; r2 <= r2_range.last; ++r2) {
      if (control.should_stop()) return;
      const Pair M2{(1 - t0.cdf(N2, r2 - 1)) * A,
                    (1 - f.alt2.cdf(N2, r2 - 1)) * A};
      if (M1.null_value + M2.null_value > s.alpha) continue;
      second.push_back({r2, M2});
    }
    branch.end_r2 = second.size();
    both.push_back(branch);
  }

  for (std::int64_t n22s = 0; n22s <= f.last_n; ++n22s) {
    if (control.should_stop()) return;
    // Summed left to right, E begins with both_part.
    const double E = both_part + static_cast<double>(S + n22s) * f.stage.EN2;
    // E never falls as n22s rises (EN2 >= 0), and the incumbent only falls.
    // Every later n22s also has a larger largest total.
    if (control.exceeds_incumbent(E, jones_nmax(S, n2both, n22s))) return;
    const std::size_t m3_row = f.m3_start[n22s];
    const BoundaryRange r2s_range = f.m3_range[n22s];

    for (const BothBranch& branch : both) {
      if (control.should_stop()) return;
      for (std::size_t k = branch.first_r2; k < branch.end_r2; ++k) {
        if (control.should_stop()) return;
        // Every later n22s also has a larger largest total.
        if (control.exceeds_incumbent(E, jones_nmax(S, n2both, n22s))) return;
        const SecondBoundary& b = second[k];
        const double error_so_far = branch.M1.null_value + b.M2.null_value;
        for (std::int64_t r2s = r2s_range.first; r2s <= r2s_range.last; ++r2s) {
          if (control.should_stop()) return;
          const Pair& M3 = f.m3[m3_row + static_cast<std::size_t>(r2s - r2s_range.first)];
          const double typeI_error = error_so_far + M3.null_value;
          const double power =
              std::min(branch.M1.alt_value, b.M2.alt_value + M3.alt_value);
          if (typeI_error > s.alpha || f.power_floor > power) continue;
          control.offer(E, jones_nmax(S, n2both, n22s), [&](DesignRecord& d) {
            set_jones_design(d, f.stage, n2both, branch.r1, b.r2, n22s, r2s);
            d.typeI_error = typeI_error;
            d.power = power;
          });
        }
      }
    }
  }
}

bool is_rate(double p) { return p >= 0 && p <= 1; }

void fill_rows(BinomialTable& t, std::int64_t first, std::int64_t last) {
  for (std::int64_t n = first; n <= last; ++n) t.fill_row(static_cast<int>(n));
}

}  // namespace

JonesRun run_jones_fast_reference(const JonesSetting& call, const RunOptions& options,
                                  Host& host) {
  JonesSearchShared shared{};
  JonesRun run;
  if (!prepare_jones(call, shared, run.outcome)) {
    static_cast<SearchRun&>(run).slots = empty_run(options, call.nmax).slots;
    return run;
  }

  const std::int64_t S = std::int64_t{call.n11} + call.n21;
  const std::int64_t last_n = call.nmax - S;
  const int max_n = static_cast<int>(
      std::max<std::int64_t>({call.n11, call.n21 + std::max<std::int64_t>(last_n, 0), 0}));
  std::unique_ptr<JonesFastShared> f(new JonesFastShared{
      shared, call, S, last_n, BinomialTable(call.p0, max_n),
      BinomialTable(call.p1, max_n), BinomialTable(call.p2, max_n),
      1 - call.beta, {}, {}, {}});

  // Only the rows the search reads: subgroup 1's stage-1 count and stage-2
  // sizes under p0 and p1; subgroup 2's stage-1 count, alone-branch sizes
  // and both-continue totals under p0 and p2.
  if (last_n >= 0) {
    for (BinomialTable* t : {&f->null_rate, &f->alt1}) {
      t->fill_row(call.n11);
      fill_rows(*t, 0, last_n);
    }
    for (BinomialTable* t : {&f->null_rate, &f->alt2}) {
      t->fill_row(call.n21);
      fill_rows(*t, 0, last_n);
      fill_rows(*t, call.n21, call.n21 + last_n);
    }
    const double g = f->null_rate.cdf(call.n11, std::int64_t{call.r11} - 1);
    for (std::int64_t n22s = 0; n22s <= last_n; ++n22s) {
      f->m3_start.push_back(f->m3.size());
      const BoundaryRange r2s_range =
          final_boundaries(call.n21 + n22s, call.r21, call.p0, call.p2);
      f->m3_range.push_back(r2s_range);
      for (std::int64_t r2s = r2s_range.first; r2s <= r2s_range.last; ++r2s) {
        const int n22s_count = static_cast<int>(n22s);
        f->m3.push_back(
            {g * pass_sum(f->null_rate, call.n21, n22s_count, call.r21, call.n21, r2s),
             g * pass_sum(f->alt2, call.n21, n22s_count, call.r21, call.n21, r2s)});
      }
    }
  }
  SearchWork work;
  work.outer_bound = call.nmax;
  work.nmax = call.nmax;
  const JonesFastShared& record = *f;
  work.search_one = [&record](std::int64_t n2both, SearchControl& control) {
    jones_fast_worker(record, n2both, control);
  };
  static_cast<SearchRun&>(run) = run_search(work, options, host);
  run.stage1_formed = true;
  run.PET = shared.PET;
  return run;
}

}  // namespace tarnwick
