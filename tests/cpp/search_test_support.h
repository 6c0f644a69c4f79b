// What the C++ tests of whole searches share: hosts of the tests' own, the
// searches as plain functions, seeded draws of settings, the options of a
// run, a search run in parts and merged as the R functions merge it, and a
// slot-by-slot comparison of two searches' designs bit for bit.
#ifndef TARNWICK_TESTS_SEARCH_TEST_SUPPORT_H
#define TARNWICK_TESTS_SEARCH_TEST_SUPPORT_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "jones_search.h"
#include "parashar_search.h"
#include "search_frame.h"

namespace search_tests {

using tarnwick::DesignLimits;
using tarnwick::DesignRecord;
using tarnwick::Host;
using tarnwick::JonesSetting;
using tarnwick::ParasharSetting;
using tarnwick::RunOptions;
using tarnwick::SearchRun;
using tarnwick::SizeSlot;
using tarnwick::StopRequest;

// A host that never asks for a stop.
struct QuietHost final : Host {
  StopRequest stop_requested() override { return StopRequest::none; }
};

// Answers the polls: a stop for `reason` (an interrupt, or an error of the
// host's own) from poll number `interrupt_at` on (0: never). Counts the
// polls, and those that came from a thread other than the one that built
// it. Asks to be polled every `interval` loop heads.
class ScriptedHost final : public Host {
 public:
  explicit ScriptedHost(long interrupt_at = 0, int interval = 1,
                        StopRequest reason = StopRequest::interrupt)
      : interrupt_at_(interrupt_at), interval_(interval), reason_(reason) {}

  int polls_per_check() const override { return interval_; }

  StopRequest stop_requested() override {
    if (std::this_thread::get_id() != owner_) ++off_thread_polls_;
    const long poll = ++polls_;
    return interrupt_at_ > 0 && poll >= interrupt_at_ ? reason_ : StopRequest::none;
  }

  long polls() const { return polls_; }
  long off_thread_polls() const { return off_thread_polls_; }

 private:
  const long interrupt_at_;
  const int interval_;
  const StopRequest reason_;
  const std::thread::id owner_ = std::this_thread::get_id();
  std::atomic<long> polls_{0};
  std::atomic<long> off_thread_polls_{0};
};

// The searches, each as a function of one type.
inline SearchRun parashar_literal(const ParasharSetting& s, const RunOptions& o, Host& h) {
  return tarnwick::run_parashar_literal(s, o, h);
}
inline SearchRun parashar_fast(const ParasharSetting& s, const RunOptions& o, Host& h) {
  return tarnwick::run_parashar_fast(s, o, h);
}
inline SearchRun jones_literal(const JonesSetting& s, const RunOptions& o, Host& h) {
  return tarnwick::run_jones_literal(s, o, h);
}
inline SearchRun jones_fast(const JonesSetting& s, const RunOptions& o, Host& h) {
  return tarnwick::run_jones_fast(s, o, h);
}

// A rate drawn in [lo, hi], rounded to two places and held within [0, 1].
inline double rate(std::mt19937& rng, double lo, double hi) {
  const double p = std::round(std::uniform_real_distribution<double>(lo, hi)(rng) * 100) / 100;
  return std::min(1.0, std::max(0.0, p));
}

// Where a Parashar setting is drawn: p0 in [p0_lo, p0_hi], p1 and p2
// gap_lo .. gap_hi above it, alpha and beta in [error_lo, error_hi] and
// nmax in nmax_lo .. nmax_hi.
struct ParasharDraw {
  double p0_lo, p0_hi;
  double gap_lo, gap_hi;
  double error_lo, error_hi;
  int nmax_lo, nmax_hi;
};

// Not drawn: a value for p0 or p2 of draw_parashar() that is drawn.
const double kDrawn = std::numeric_limits<double>::quiet_NaN();

// A Parashar setting drawn from `rng` in the order p0, p1, p2, alpha, beta,
// nmax; p0 and p2 are not drawn where a value is given for them.
inline ParasharSetting draw_parashar(std::mt19937& rng, const ParasharDraw& d,
                                     double p0 = kDrawn, double p2 = kDrawn) {
  ParasharSetting s{};
  s.p0 = std::isnan(p0) ? rate(rng, d.p0_lo, d.p0_hi) : p0;
  s.p1 = rate(rng, s.p0 + d.gap_lo, s.p0 + d.gap_hi);
  s.p2 = std::isnan(p2) ? rate(rng, s.p0 + d.gap_lo, s.p0 + d.gap_hi) : p2;
  s.alpha = rate(rng, d.error_lo, d.error_hi);
  s.beta = rate(rng, d.error_lo, d.error_hi);
  s.nmax = std::uniform_int_distribution<int>(d.nmax_lo, d.nmax_hi)(rng);
  return s;
}

// The k-th small Jones setting drawn from `rng`, stage 1 included.
inline JonesSetting draw_jones(std::mt19937& rng, int k) {
  JonesSetting s{};
  s.p0 = rate(rng, 0.05, 0.3);
  s.p1 = rate(rng, s.p0 + 0.3, s.p0 + 0.5);
  s.p2 = rate(rng, s.p0 + 0.3, s.p0 + 0.5);
  s.alpha = rate(rng, 0.15, 0.3);
  s.beta = rate(rng, 0.15, 0.35);
  // Shares of 0 and 1 put every stage-2 patient in one subgroup; p0 = 0
  // makes EN blind to the alone size, so that designs tie.
  s.prop2 = k % 8 == 0 ? 0.0 : k % 8 == 1 ? 1.0 : rate(rng, 0.2, 0.8);
  if (k % 10 == 3) s.p0 = 0.0;
  s.n11 = std::uniform_int_distribution<int>(3, 8)(rng);
  s.n21 = std::uniform_int_distribution<int>(3, 8)(rng);
  s.r11 = std::uniform_int_distribution<int>(0, 2)(rng);
  s.r21 = std::uniform_int_distribution<int>(0, 2)(rng);
  s.nmax = s.n11 + s.n21 + std::uniform_int_distribution<int>(10, 24)(rng);
  return s;
}

// The options of a run on `threads` threads, for one design or the
// frontier, within `limits`.
inline RunOptions options_of(int threads, bool per_size,
                             const DesignLimits& limits = DesignLimits()) {
  RunOptions options;
  options.nthreads = threads;
  options.per_size = per_size;
  options.limits = limits;
  return options;
}

// The values of a design by the places of DesignLimits.
inline std::vector<std::int64_t> places_of(const DesignRecord& d) {
  std::vector<std::int64_t> v(d.ints, d.ints + 10);
  v.insert(v.end(), {d.n12, d.n22, d.n22s, d.Nmax});
  return v;
}

// Slot by slot: the same found flags, integers, sizes and figures, bit for
// bit, and every design of `a` within `limits`; "" when all hold.
inline std::string slots_difference(const std::vector<SizeSlot>& a,
                                    const std::vector<SizeSlot>& b,
                                    const DesignLimits& limits = DesignLimits()) {
  if (a.size() != b.size()) return "slot counts differ";
  for (std::size_t m = 0; m < a.size(); ++m) {
    const std::string at = "slot " + std::to_string(m);
    if (a[m].found != b[m].found) return at + ": found differs";
    if (!a[m].found) continue;
    if (!limits.admits(a[m].design)) return at + ": a design outside the limits";
    const DesignRecord &x = a[m].design, &y = b[m].design;
    if (places_of(x) != places_of(y)) return at + ": integers differ";
    const double xd[4] = {x.typeI_error, x.power, x.PET, x.EN};
    const double yd[4] = {y.typeI_error, y.power, y.PET, y.EN};
    if (std::memcmp(xd, yd, sizeof xd) != 0) return at + ": figures differ";
  }
  return "";
}

// The slots of a search under `options` split into `parts`, merged as the
// R functions merge them.
template <class Run, class Setting>
std::vector<SizeSlot> in_parts(Run run, const Setting& s, RunOptions options, int parts) {
  std::vector<std::vector<SizeSlot>> kept;
  for (int part = 0; part < parts; ++part) {
    options.part = part;
    options.parts = parts;
    QuietHost host;
    kept.push_back(run(s, options, host).slots);
  }
  return tarnwick::merge_parts(kept, options.per_size);
}

// Sets one of the searches' test hooks (set_parashar_smaller_nmax(),
// set_parashar_menu_budget(), ...) for the life of a test, and puts the
// value it had back.
template <class Value>
class HookValue {
 public:
  HookValue(Value (*set)(Value), Value value) : set_(set), before_(set(value)) {}
  ~HookValue() { set_(before_); }
  HookValue(const HookValue&) = delete;
  HookValue& operator=(const HookValue&) = delete;

 private:
  Value (*const set_)(Value);
  const Value before_;
};

}  // namespace search_tests

#endif
