// How both families evaluate the operating characteristics of one given
// design under many scenarios of true rates (q1 for subgroup 1, q2 for
// subgroup 2), polling the host as a search does; the figures of a scenario
// are design/scenario_figures.h.
//
// Every figure of a scenario is formed from factors of one rate each:
// subgroup 1's stage-1 and stage-2 counts depend on q1 only, subgroup 2's
// on q2 only, and the two subgroups' counts are independent. A family
// therefore computes its subgroup-1 factors once per distinct q1 and its
// subgroup-2 factors once per distinct q2, and combines them per scenario
// in a few multiplications; a grid of k1 x k2 scenarios costs k1 + k2
// evaluations of the sums, not k1 * k2.
//
// An evaluation asks its host whether to stop as a search does, on the one
// thread that entered the library: before every evaluation of a rate's
// factors (a few binomial rows, up to a millisecond at the largest sizes)
// and every polls_per_check() scenarios combined or looked up (each a few
// multiplications). Many rates thus stop within the host's own interval,
// not at the end of minutes of sums.
#ifndef TARNWICK_SCENARIO_RUN_H
#define TARNWICK_SCENARIO_RUN_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "binomial_rows.h"
#include "design_figures.h"
#include "host.h"
#include "scenario_figures.h"
#include "search_frame.h"

namespace tarnwick {

// What an evaluation of scenarios hands back: how it ended and, when it
// completed, one row of figures per scenario (none otherwise).
struct ScenarioRun {
  SearchOutcome outcome;
  std::vector<ScenarioFigures> rows;
};

// The host's poll during an evaluation of scenarios, and the request that
// stopped it. The host is asked no more once it has asked for a stop.
class ScenarioPoll {
 public:
  explicit ScenarioPoll(Host& host)
      : host_(host), per_check_(host.polls_per_check() > 1 ? host.polls_per_check() : 1) {}

  // Before a piece of work that takes long next to a loop head (the
  // factors of a rate): asks the host at once. True when it must stop.
  bool stop_now() {
    if (request_ == StopRequest::none) request_ = host_.stop_requested();
    return request_ != StopRequest::none;
  }
  // At a loop head of a short step: asks every per_check_ heads.
  bool stop_counted() {
    if (--until_check_ > 0) return request_ != StopRequest::none;
    until_check_ = per_check_;
    return stop_now();
  }
  StopRequest request() const { return request_; }

 private:
  Host& host_;
  const int per_check_;
  int until_check_ = 1;
  StopRequest request_ = StopRequest::none;
};

// Evaluates `factors(rate)` once for every distinct rate of rates[0..k-1]
// (distinct as bit patterns: two NaNs of one pattern share their factors,
// 0 and -0 do not, and either way every value gets what its own evaluation
// would give) into `distinct`, and sets which[i] to the position of
// rates[i]'s factors. Rates are evaluated in their order of first
// appearance. False when the poll stopped it.
template <class Factors, class Evaluate>
bool factors_per_rate(const double* rates, std::size_t k, Evaluate&& factors,
                      ScenarioPoll& poll, std::vector<Factors>& distinct,
                      std::vector<std::size_t>& which) {
  std::map<std::uint64_t, std::size_t> seen;
  which.resize(k);
  for (std::size_t i = 0; i < k; ++i) {
    if (poll.stop_counted()) return false;
    std::uint64_t bits;
    std::memcpy(&bits, &rates[i], sizeof bits);
    const auto found = seen.find(bits);
    if (found != seen.end()) {
      which[i] = found->second;
      continue;
    }
    if (poll.stop_now()) return false;
    which[i] = distinct.size();
    seen.emplace(bits, distinct.size());
    distinct.push_back(factors(rates[i]));
  }
  return true;
}

// The figures of the scenarios (q1[i], q2[i]), i = 0 .. k - 1: subgroup 1's
// factors at every distinct q1 (first), subgroup 2's at every distinct q2,
// then `combine(f1, f2)` per scenario, polling `host` throughout. A stop
// asked by the host ends the run as interrupted or host_error, an exception
// of the sums (a rate outside [0, 1]) as failed with its text; either way
// without rows.
template <class Factors1, class Factors2, class Evaluate1, class Evaluate2,
          class Combine>
ScenarioRun evaluate_scenarios(const double* q1, const double* q2, std::size_t k,
                               Host& host, Evaluate1&& subgroup1,
                               Evaluate2&& subgroup2, Combine&& combine) {
  ScenarioRun run;
  ScenarioPoll poll(host);
  const bool completed = run_guarded(run.outcome, [&] {
    std::vector<std::size_t> which1, which2;
    std::vector<Factors1> f1;
    std::vector<Factors2> f2;
    if (!factors_per_rate(q1, k, subgroup1, poll, f1, which1) ||
        !factors_per_rate(q2, k, subgroup2, poll, f2, which2))
      return;
    run.rows.reserve(k);
    for (std::size_t i = 0; i < k; ++i) {
      if (poll.stop_counted()) return;
      run.rows.push_back(combine(f1[which1[i]], f2[which2[i]]));
    }
  });
  if (poll.request() != StopRequest::none) {
    run.outcome.status = poll.request() == StopRequest::interrupt
                             ? SearchOutcome::interrupted
                             : SearchOutcome::host_error;
  }
  if (!completed || run.outcome.status != SearchOutcome::completed) run.rows.clear();
  return run;
}

// The same for a family whose factors and figures are functions of the
// given design `d` besides the rates: `subgroup1(d, rows)` over rows of
// the rate q1, `subgroup2(d, rows)` over rows of q2 and `combine(d, f1, f2)`.
template <class Design, class Factors1, class Factors2>
ScenarioRun evaluate_scenarios(const Design& d, const double* q1, const double* q2,
                               std::size_t k, Host& host,
                               Factors1 (*subgroup1)(const Design&, BinomialRows&),
                               Factors2 (*subgroup2)(const Design&, BinomialRows&),
                               ScenarioFigures (*combine)(const Design&, const Factors1&,
                                                          const Factors2&)) {
  return evaluate_scenarios<Factors1, Factors2>(
      q1, q2, k, host,
      [&](double q) {
        BinomialRows rows(q);
        return subgroup1(d, rows);
      },
      [&](double q) {
        BinomialRows rows(q);
        return subgroup2(d, rows);
      },
      [&](const Factors1& f1, const Factors2& f2) { return combine(d, f1, f2); });
}

}  // namespace tarnwick

#endif
