// Building the menus of the fast Parashar search (see parashar_menus.h).
#include "parashar_menus.h"

#include <algorithm>
#include <utility>

#include "binomial_sums.h"
#include "parashar_search.h"

namespace tarnwick {
namespace parashar_fast {
namespace {

KeptLevels keep(SearchArena& arena, const CostLevels& levels) {
  KeptLevels kept;
  kept.ends = arena.copy(levels.ends);
  kept.next_cost = arena.copy(levels.next_cost);
  kept.least_cost = levels.least_cost;
  kept.stairs.offset = arena.copy(levels.stairs.offset);
  kept.stairs.b0 = arena.copy(levels.stairs.b0);
  kept.stairs.b1 = arena.copy(levels.stairs.b1);
  return kept;
}

// The menus take at most this much memory; menus beyond it are not kept and
// their candidates are summed as they are met (the same doubles, slower).
constexpr std::size_t kMenuBudget = std::size_t{160} << 20;
std::atomic<std::size_t> menu_budget_setting{kMenuBudget};

struct Option {
  double b0, b1;
};

// The staircases of the prefixes 0 .. ends[j] - 1 of `options`. Each
// prefix's new options are sorted by ascending b0, a larger b1 first at
// equal b0, and merged into the staircase of the prefix before; a sweep
// keeps each point whose b1 exceeds every b1 before it. Every option left
// out has a kept point before it with b0 no larger and b1 no smaller.
Staircases build_staircases(const std::vector<Option>& options,
                            const std::vector<std::size_t>& ends) {
  const auto before = [](const Option& a, const Option& b) {
    return a.b0 < b.b0 || (a.b0 == b.b0 && a.b1 > b.b1);
  };
  Staircases out;
  out.offset.assign(ends.size() + 1, 0);
  std::vector<Option> staircase, added, merged;
  std::size_t start = 0;
  for (std::size_t j = 0; j < ends.size(); ++j) {
    added.assign(options.begin() + static_cast<std::ptrdiff_t>(start),
                 options.begin() + static_cast<std::ptrdiff_t>(ends[j]));
    start = ends[j];
    std::sort(added.begin(), added.end(), before);
    merged.resize(staircase.size() + added.size());
    std::merge(staircase.begin(), staircase.end(), added.begin(), added.end(),
               merged.begin(), before);
    staircase.clear();
    for (const Option& q : merged)
      if (staircase.empty() || q.b1 > staircase.back().b1) staircase.push_back(q);
    for (const Option& q : staircase) {
      out.b0.push_back(q.b0);
      out.b1.push_back(q.b1);
    }
    out.offset[j + 1] = out.b0.size();
  }
  return out;
}

// How many cost levels a menu keeps staircases for, for all its options and
// for each block of rows (32 and 8 unless set; see
// set_parashar_menu_levels()), and the fewer a menu keeps when those would
// take the budget over. Each level keeps the whole staircase of its prefix,
// so the staircases, not the options, fill most of a menu: at 32 and 8 they
// took 2.5 times the options' memory, and the menus of answers of 200 to
// 300 patients went over the budget. Fewer levels prune a little less per
// menu (textbook nmax 300 took 1.4 times as long at 16 and 2 for every
// menu), so they are kept for the menus that need them.
std::atomic<int> all_levels_setting{32};
std::atomic<int> block_levels_setting{8};
std::atomic<int> many_rows_setting{MenuLevels{0, 0}.many_rows};
constexpr MenuLevels kFallbackLevels{16, 2};

// The cost levels of a set of (cost, option) pairs.
CostLevels cost_levels(std::vector<std::pair<double, Option>> costed, std::size_t levels) {
  CostLevels out;
  const std::size_t options = costed.size();
  if (options == 0) return out;
  std::stable_sort(costed.begin(), costed.end(),
                   [](const std::pair<double, Option>& a,
                      const std::pair<double, Option>& b) { return a.first < b.first; });
  std::vector<Option> in_order;
  in_order.reserve(options);
  for (const auto& c : costed) in_order.push_back(c.second);
  levels = std::min(levels, options);
  for (std::size_t j = 1; j <= levels; ++j) {
    const std::size_t end = (options * j + levels - 1) / levels;
    out.ends.push_back(end);
    out.next_cost.push_back(end < options ? costed[end].first
                                          : std::numeric_limits<double>::infinity());
  }
  out.least_cost = costed[0].first;
  out.stairs = build_staircases(in_order, out.ends);
  return out;
}

}  // namespace

double decided_pass(const BinomialTable& t, int na, int nb, std::int64_t ra,
                    std::int64_t s) {
  const double sum = pass_sum(t, na, nb, ra, std::min<std::int64_t>(na, s - 1), s);
  return (1 - t.cdf(na, s - 1)) + sum;
}

AloneMenus::AloneMenus(const BinomialTable& null_rate, const BinomialTable& alt2, int nmax,
                       double p0, double p2)
    : null_rate_(null_rate),
      alt2_(alt2),
      nmax_(nmax),
      last_row_(nmax),
      p0_(p0),
      p2_(p2),
      budget_(menu_budget_setting.load()),
      all_levels_(static_cast<std::size_t>(std::max(all_levels_setting.load(), 1))),
      block_levels_(static_cast<std::size_t>(std::max(block_levels_setting.load(), 1))),
      many_rows_(many_rows_setting.load()),
      by_n21_(new MenusOfN21[static_cast<std::size_t>(nmax + 1)]) {}

void AloneMenus::build(int n21, std::int64_t r21, AloneMenu& menu, SearchControl& control) {
  const BinomialTable& t0 = null_rate_;
  const BinomialTable& t2 = alt2_;
  const int rows = std::min(nmax_ - n21, last_row_) + 1;
  std::vector<int> first(static_cast<std::size_t>(rows)), last(first.size());
  std::vector<std::size_t> offset(first.size() + 1);
  std::int64_t widest = r21;  // the largest r2s of any row
  std::size_t options = 0;
  for (int n22s = 0; n22s < rows; ++n22s) {
    const BoundaryRange r2s_range = final_range(n21 + n22s, r21, p0_, p2_);
    first[n22s] = static_cast<int>(r2s_range.first);
    last[n22s] = static_cast<int>(r2s_range.last);
    offset[n22s] = options;
    if (!r2s_range.empty()) {
      options += static_cast<std::size_t>(r2s_range.last - r2s_range.first + 1);
      widest = std::max(widest, r2s_range.last);
    }
  }
  offset[rows] = options;
  // What the menu takes before its staircases; they are counted once built.
  std::size_t bytes =
      (2 * options + 4 * static_cast<std::size_t>(rows) +
       static_cast<std::size_t>(widest - r21 + 1)) * sizeof(double);
  if (bytes_.fetch_add(bytes) + bytes > budget_) {
    bytes_.fetch_sub(bytes);
    return;
  }
  // en2, the chance that subgroup 2 goes on alone, grows term by term in the
  // order in which continue_window() sums it: from 0, mass(r21), then
  // mass(r21 + 1), ... (masses above n21 are 0.0 and leave the sum as it is,
  // as the calculator's early end does).
  std::vector<double> en2(static_cast<std::size_t>(widest - r21 + 1), 0.0);
  for (std::int64_t k = 1; k <= widest - r21; ++k)
    en2[k] = en2[k - 1] + t0.mass(n21, r21 + k - 1);
  std::vector<double> b0(options), b1(options);
  std::vector<double> most_power(static_cast<std::size_t>(rows), 0.0);
  std::vector<char> row_falls(static_cast<std::size_t>(rows), 1);
  double most = 0;
  for (int n22s = 0; n22s < rows; ++n22s) {
    // A menu of a large nmax takes a while: R's thread still answers for
    // the search, and a stopped search leaves the menu unbuilt.
    if (control.should_stop_now()) {
      bytes_.fetch_sub(bytes);
      return;
    }
    std::size_t at = offset[n22s];
    for (std::int64_t r2s = first[n22s]; r2s <= last[n22s]; ++r2s, ++at) {
      b0[at] = decided_pass(t0, n21, n22s, r21, r2s);
      b1[at] = decided_pass(t2, n21, n22s, r21, r2s);
      most = std::max(most, b1[at]);
      if (at > offset[n22s] && (b0[at] > b0[at - 1] || b1[at] > b1[at - 1]))
        row_falls[n22s] = 0;
    }
    most_power[n22s] = most;
  }
  // The cost of an option, n22s * en2 rounded once, with its factors.
  std::vector<std::pair<double, Option>> costed;
  costed.reserve(options);
  for (int n22s = 0; n22s < rows; ++n22s) {
    std::size_t at = offset[n22s];
    for (std::int64_t r2s = first[n22s]; r2s <= last[n22s]; ++r2s, ++at)
      costed.push_back({static_cast<double>(n22s) * en2[r2s - r21], Option{b0[at], b1[at]}});
  }
  std::vector<CostLevels> blocks;
  CostLevels all;
  const auto levels_bytes = [](const CostLevels& c) {
    return (3 * c.ends.size() + 2 * c.stairs.b0.size()) * sizeof(double);
  };
  // The staircases at the levels set or, when they would take the budget
  // over, at fewer (kFallbackLevels): a looser staircase keeps the menu,
  // where a menu not kept is summed per candidate, which costs far more.
  // Any levels give the same results, menu by menu.
  // A menu of more rows than many_rows_ (160 unless set), which only
  // searches of large answers build, starts at the fewer levels: there the menus at the
  // levels set would fill the budget long before the search is done.
  const MenuLevels set{static_cast<int>(all_levels_), static_cast<int>(block_levels_)};
  const MenuLevels fewer{std::min(set.all, kFallbackLevels.all),
                         std::min(set.block, kFallbackLevels.block)};
  const MenuLevels first_levels = rows > many_rows_ ? fewer : set;
  bool kept = false;
  for (const MenuLevels levels : {first_levels, fewer}) {
    blocks.clear();
    for (int row = 0; row < rows; row += kRowBlock) {
      const int end = std::min(rows, row + kRowBlock);
      blocks.push_back(cost_levels(
          std::vector<std::pair<double, Option>>(costed.begin() + static_cast<std::ptrdiff_t>(offset[row]),
                                                 costed.begin() + static_cast<std::ptrdiff_t>(offset[end])),
          static_cast<std::size_t>(levels.block)));
    }
    all = cost_levels(costed, static_cast<std::size_t>(levels.all));
    std::size_t staircase_bytes = levels_bytes(all);
    for (const CostLevels& block : blocks) staircase_bytes += levels_bytes(block);
    if (bytes_.fetch_add(staircase_bytes) + staircase_bytes <= budget_) {
      kept = true;
      break;
    }
    bytes_.fetch_sub(staircase_bytes);
    if (levels.all == fewer.all && levels.block == fewer.block) break;
  }
  if (!kept) {
    bytes_.fetch_sub(bytes);
    return;
  }
  // Kept in the arena; the vectors above go back to this thread's malloc.
  SearchArena& arena = arena_;
  menu.rows = rows;
  menu.first = arena.copy(first);
  menu.last = arena.copy(last);
  menu.offset = arena.copy(offset);
  menu.row_falls = arena.copy(row_falls);
  menu.b0 = arena.copy(b0);
  menu.b1 = arena.copy(b1);
  menu.en2 = arena.copy(en2);
  menu.most_power = arena.copy(most_power);
  menu.all = keep(arena, all);
  menu.blocks = arena.array<KeptLevels>(blocks.size());
  for (std::size_t j = 0; j < blocks.size(); ++j) menu.blocks[j] = keep(arena, blocks[j]);
  menu.stored = true;
}

const AloneMenu& AloneMenus::claimed(LazyMenu& lazy, int state, int n21, std::int64_t r21,
                                     SearchControl& control) {
  static const AloneMenu not_stored;
  if (state == 0 &&
      lazy.state.compare_exchange_strong(state, 1, std::memory_order_acq_rel)) {
    build(n21, r21, lazy.menu, control);
    lazy.state.store(2, std::memory_order_release);
    return lazy.menu;
  }
  return state == 2 ? lazy.menu : not_stored;
}

}  // namespace parashar_fast

std::size_t set_parashar_menu_budget(std::size_t bytes) {
  return parashar_fast::menu_budget_setting.exchange(bytes);
}

MenuLevels set_parashar_menu_levels(MenuLevels levels) {
  MenuLevels before{parashar_fast::all_levels_setting.exchange(levels.all),
                    parashar_fast::block_levels_setting.exchange(levels.block)};
  before.many_rows = parashar_fast::many_rows_setting.exchange(levels.many_rows);
  return before;
}

}  // namespace tarnwick
