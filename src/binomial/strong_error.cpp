// The strong familywise error from subgroup 1's paths (strong_error.h).
//
// Over a >= p0, g(a) = A0 P(r11 <= X11 <= stop - 1) + B0 P(X11 <= r11 - 1)
// = A0 F(stop - 1; n11, a) + (B0 - A0) F(r11 - 1; n11, a) when r11 < stop,
// and B0 F(r11 - 1; n11, a) otherwise. With d/da F(k; n, a) =
// -n b(k; n - 1, a),
//   g'(a) = -n11 [A0 b(stop - 1; n11 - 1, a) + (B0 - A0) b(r11 - 1; n11 - 1, a)],
// a term vanishing when its count lies outside 0 .. n11 - 1. The ratio of the
// two masses is a constant times (a / (1 - a))^(stop - r11), strictly
// increasing, so g' changes sign at most once, from + to -, and only when
// A0 > B0: the maximum over [p0, 1] is at p0, at 1 or at that one point,
// which has a closed form. All three are evaluated.
//
// Over a <= p0, h(a) = E phi(X11, X12) with X11 ~ Bin(n11, a) and X12 ~
// Bin(n12, a) independent, phi the claim's probability given subgroup 1's
// counts (1 active, A0 both on and not active, B0 alone). Given K = X11 +
// X12 = k, X11 is hypergeometric and free of a, so h(a) = sum_k c_k b(k; N1,
// a) with c_k = E[phi | K = k]: a polynomial of degree N1 = n11 + n12 whose
// Bernstein coefficients on [0, 1] are the c_k. On an interval its Bernstein
// coefficients (by de Casteljau) bound it from above (convex hull), and the
// number of sign changes of their differences bounds the number of zeros of
// h' there (variation diminishing). An interval whose bound does not beat
// the best value found is dropped; one whose differences do not change sign
// is monotone and its maximum is an end, evaluated already; one whose
// differences change sign once, from + to -, holds exactly one interior
// maximum, found by bisection on h'; any other is halved. The coefficients
// converge to h as intervals shrink, so this ends, and the maximum found is
// within the bound's tolerance of the true one. Every value offered is h
// evaluated by the binomial sums, never the polynomial's own approximation.
#include "strong_error.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "binomial_sums.h"

namespace tarnwick {

namespace {

// An interval whose Bernstein bound exceeds the best value by no more than
// this is not searched further: the maximum is then known to this much.
constexpr double kTolerance = 1e-13;
// Values this close to the largest count as reaching it, so that the
// reported rate is the first one offered (p0 before any other) rather than
// one the last bits favour.
constexpr double kSameValue = 1e-14;
// Halvings of [0, p0] at most; an interval this narrow is offered at its
// middle.
constexpr int kDeepest = 48;
// Bisection steps for a root of h' in a unit of local parameter.
constexpr int kBisections = 52;
// Beyond this degree the binomial coefficients of the derivative's Horner
// form could overflow, and it is evaluated by de Casteljau instead.
constexpr int kLargestHornerDegree = 1000;

// Subgroup 1's path probabilities at rate a, each summed as the families'
// calculators sum it.
struct Paths {
  double active;     // subgroup 1 declared active
  double below;      // both go on and subgroup 1 ends below r1
  double fails;      // subgroup 2 goes on alone
  double continues;  // both go on
};

Paths paths_at(const Subgroup1Rules& r, double a) {
  const BinomialKernels k(a);
  const std::int64_t stop = r.stop, r1 = r.r1, r11 = r.r11;
  const std::int64_t hi = std::min<std::int64_t>(r.n11, stop - 1);
  Paths p;
  // F before b, so a rate outside [0, 1] is reported by the distribution
  // function as in the calculators; F(n11; n11) is exactly 1, so a family
  // without the stop adds exactly 0.
  const double below_stop = k.cdf(r.n11, stop - 1);
  p.active = (1 - below_stop) + pass_sum(k, r.n11, r.n12, r11, hi, r1);
  p.below = below_sum(k, r.n11, r.n12, r11, hi, r1);
  p.fails = k.cdf(r.n11, r11 - 1);
  p.continues = r11 < stop ? ascending_mass_sum(k, r.n11, r11, hi) : 0.0;
  return p;
}

struct Claims {
  double both;   // A0
  double alone;  // B0
};

// P(any claim) at (a, p0), summed as the type I error: R1 + R2 + R3.
double any_claim(const Subgroup1Rules& r, const Claims& c, double a) {
  const Paths p = paths_at(r, a);
  return p.active + c.both * p.below + c.alone * p.fails;
}

// P(subgroup 2 declared active) at (a, p0).
double claim2(const Subgroup1Rules& r, const Claims& c, double a) {
  const Paths p = paths_at(r, a);
  return p.continues * c.both + p.fails * c.alone;
}

// The stationary point of g in (0, 1), or a negative value when g' has no
// sign change there: (a / (1 - a))^(stop - r11) = (A0 - B0) / A0 *
// C(n11 - 1, r11 - 1) / C(n11 - 1, stop - 1), the ratio of the binomial
// coefficients being prod_{j = r11}^{stop - 1} j / (n11 - j).
double claim2_turning_point(const Subgroup1Rules& r, const Claims& c) {
  const bool both_terms_live = r.r11 >= 1 && r.r11 < r.stop && r.stop <= r.n11;
  if (!both_terms_live || !(c.both > c.alone)) return -1;
  double log_odds = std::log((c.both - c.alone) / c.both);
  for (std::int64_t j = r.r11; j < r.stop; ++j)
    log_odds += std::log(static_cast<double>(j) / static_cast<double>(r.n11 - j));
  log_odds /= static_cast<double>(r.stop - r.r11);
  return 1 / (1 + std::exp(-log_odds));
}

// phi(i, j): the probability of a claim given X11 = i, X12 = j, added over
// the three paths as the calculators add their sums.
double claim_given(const Subgroup1Rules& r, const Claims& c, std::int64_t i,
                   std::int64_t j) {
  double phi = 0;
  if (i >= r.stop) phi += 1;
  if (i >= r.r11 && i < r.stop) phi += i + j >= r.r1 ? 1 : c.both;
  if (i < r.r11) phi += c.alone;
  return phi;
}

// c_k = E[phi | X11 + X12 = k], k = 0 .. N1. The hypergeometric weights are
// built by their ratios outward from the mode, where they are largest, and
// then normalised, so that none overflows and each has a few rounding
// errors only.
std::vector<double> bernstein_coefficients(const Subgroup1Rules& r, const Claims& c) {
  const std::int64_t n11 = r.n11, n12 = r.n12, N = n11 + n12;
  std::vector<double> coef(static_cast<std::size_t>(N + 1));
  std::vector<double> w;
  for (std::int64_t k = 0; k <= N; ++k) {
    const std::int64_t lo = std::max<std::int64_t>(0, k - n12);
    const std::int64_t hi = std::min(n11, k);
    const std::int64_t mode =
        std::min(hi, std::max(lo, (k + 1) * (n11 + 1) / (N + 2)));
    w.assign(static_cast<std::size_t>(hi - lo + 1), 0.0);
    w[mode - lo] = 1;
    for (std::int64_t i = mode; i < hi; ++i)
      w[i + 1 - lo] = w[i - lo] * static_cast<double>((n11 - i) * (k - i)) /
                      static_cast<double>((i + 1) * (n12 - k + i + 1));
    for (std::int64_t i = mode; i > lo; --i)
      w[i - 1 - lo] = w[i - lo] * static_cast<double>(i * (n12 - k + i)) /
                      static_cast<double>((n11 - i + 1) * (k - i + 1));
    double total = 0, sum = 0;
    for (std::int64_t i = lo; i <= hi; ++i) {
      total += w[i - lo];
      sum += w[i - lo] * claim_given(r, c, i, k - i);
    }
    coef[k] = sum / total;
  }
  return coef;
}

// The Bernstein coefficients of the same polynomial on [0, t] and [t, 1].
void split(const std::vector<double>& coef, double t, std::vector<double>& left,
           std::vector<double>& right) {
  const std::size_t n = coef.size() - 1;
  std::vector<double> w = coef;
  left.assign(n + 1, 0.0);
  right.assign(n + 1, 0.0);
  left[0] = w[0];
  right[n] = w[n];
  for (std::size_t level = 1; level <= n; ++level) {
    for (std::size_t i = 0; i + level <= n; ++i) w[i] = (1 - t) * w[i] + t * w[i + 1];
    left[level] = w[0];
    right[n - level] = w[n - level];
  }
}

// The value at local parameter t of the polynomial with Bernstein
// coefficients d, up to a positive factor: sum d_k C(m, k) s^k with
// s = t / (1 - t) (or its mirror for t > 1/2, so that s <= 1), the factor
// (1 - t)^m (or t^m) left out. Degrees past kLargestHornerDegree use de
// Casteljau.
double sign_value(const std::vector<double>& d, double t) {
  const std::size_t m = d.size() - 1;
  if (m > static_cast<std::size_t>(kLargestHornerDegree)) {
    std::vector<double> w = d;
    for (std::size_t level = 1; level <= m; ++level)
      for (std::size_t i = 0; i + level <= m; ++i) w[i] = (1 - t) * w[i] + t * w[i + 1];
    return w[0];
  }
  double acc = 0, binom = 1;
  if (t <= 0.5) {
    const double s = t / (1 - t);
    for (std::size_t k = m + 1; k-- > 0;) {
      acc = acc * s + d[k] * binom;
      binom = binom * static_cast<double>(k) / static_cast<double>(m - k + 1);
    }
  } else {
    const double s = (1 - t) / t;
    for (std::size_t k = 0; k <= m; ++k) {
      acc = acc * s + d[k] * binom;
      binom = binom * static_cast<double>(m - k) / static_cast<double>(k + 1);
    }
  }
  return acc;
}

class Maximiser {
 public:
  Maximiser(const Subgroup1Rules& r, const Claims& c) : rules_(r), claims_(c) {}

  void offer(double value, double at) { offers_.push_back({value, at}); best_ = std::max(best_, value); }

  void offer_any(double a) { offer(any_claim(rules_, claims_, a), a); }

  // h over [lo, hi], whose Bernstein coefficients there are coef; both ends
  // have been offered.
  void search(const std::vector<double>& coef, double lo, double hi, int depth) {
    if (*std::max_element(coef.begin(), coef.end()) <= best_ + kTolerance) return;
    std::vector<double> diff(coef.size() - 1);
    for (std::size_t k = 0; k + 1 < coef.size(); ++k) diff[k] = coef[k + 1] - coef[k];
    int changes = 0;
    double first = 0, last = 0;
    for (double v : diff) {
      if (v == 0) continue;
      if (first == 0) first = v;
      if (last != 0 && (v > 0) != (last > 0)) ++changes;
      last = v;
    }
    if (changes == 0) return;
    if (changes == 1) {
      if (first > 0) offer_any(lo + (hi - lo) * root(diff));
      return;
    }
    const double mid = lo + (hi - lo) / 2;
    offer_any(mid);
    if (depth >= kDeepest) return;
    std::vector<double> left, right;
    split(coef, 0.5, left, right);
    search(left, lo, mid, depth + 1);
    search(right, mid, hi, depth + 1);
  }

  StrongError result() const {
    for (const Offer& o : offers_)
      if (o.value >= best_ - kSameValue) return {best_, o.at};
    return {best_, 0};
  }

 private:
  struct Offer {
    double value, at;
  };

  // The one sign change of the derivative from + to - on the local [0, 1].
  static double root(const std::vector<double>& diff) {
    double lo = 0, hi = 1;
    for (int step = 0; step < kBisections; ++step) {
      const double mid = (lo + hi) / 2;
      (sign_value(diff, mid) > 0 ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
  }

  const Subgroup1Rules& rules_;
  const Claims& claims_;
  std::vector<Offer> offers_;
  double best_ = -1;
};

}  // namespace

StrongError strong_error(const Subgroup1Rules& rules, double claim_both,
                         double claim_alone, double p0) {
  const Claims claims{claim_both, claim_alone};
  Maximiser m(rules, claims);
  // The global null first: it is the reported rate on every tie.
  m.offer_any(p0);
  if (p0 < 1) {
    m.offer(claim2(rules, claims, 1), 1);
    const double turn = claim2_turning_point(rules, claims);
    if (turn > p0 && turn < 1) m.offer(claim2(rules, claims, turn), turn);
  }
  if (p0 > 0) {
    m.offer_any(0);
    if (rules.n11 + std::int64_t{rules.n12} > 0) {
      std::vector<double> left, right;
      split(bernstein_coefficients(rules, claims), p0, left, right);
      m.search(left, 0, p0, 0);
    }
  }
  return m.result();
}

}  // namespace tarnwick
