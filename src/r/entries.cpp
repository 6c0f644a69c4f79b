/*
 * Moves a .C call's data between R's flat vectors and the search's C++ structures, and holds the
 * shared bodies of the *_oc and *_scenarios calls. A search's options enter through run_options(),
 * a *_run call then narrows its limits through read_limits(), and the kept designs leave through
 * copy_slots(). Dmerge_parts reads such rows back with read_slots(), so the two slot functions
 * must agree on every offset. Array lengths are not checked here: the caller's vectors must hold
 * what the counts imply.
 */
#include "entries.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tarnwick {

// Leaves control[0], nmax, to the family's setting, and o.limits at its defaults for read_limits()
// to narrow.
RunOptions run_options(const int* control, double bound) {
  RunOptions o;
  o.nthreads = control[1];
  switch (control[2]) {
    case 1:
      o.progress = ProgressStyle::bar;
      break;
    case 2:
      o.progress = ProgressStyle::lines;
      break;
    default:
      o.progress = ProgressStyle::none;
  }
  o.per_size = control[3] != 0;
  o.part = control[4];
  o.parts = control[5];
  // For example, part 3 of 0 becomes part 0 of 1.
  if (o.parts < 1) o.parts = 1;
  if (o.part < 0 || o.part >= o.parts) o.part = 0;
  o.bound = bound;
  return o;
}

void read_limits(const int* control, int nints, DesignLimits& limits) {
  const int* pairs = control + 6;
  // The last four columns have fixed places in the limits because nints differs by family. With
  // nints = 9, column 9 is n12 and its pair is control[24] and control[25].
  const int places[4] = {DesignLimits::n12_place, DesignLimits::n22_place,
                         DesignLimits::n22s_place, DesignLimits::nmax_place};
  for (int column = 0; column < nints + 4; ++column) {
    const int place = column < nints ? column : places[column - nints];
    // Intersects with the limits already set, so a pair can only narrow them: against a hi of 40,
    // 25 gives 25 and 60 leaves 40.
    limits.lo[place] = std::max<std::int64_t>(limits.lo[place], pairs[2 * column]);
    limits.hi[place] = std::min<std::int64_t>(limits.hi[place], pairs[2 * column + 1]);
  }
}

void copy_slots(const std::vector<SizeSlot>& slots, const SlotRows& out) {
  const std::size_t columns = static_cast<std::size_t>(out.columns());
  for (int row = 0; row < out.rows; ++row) {
    const std::size_t r = static_cast<std::size_t>(row);
    // The size test must come first, as there may be more rows than slots.
    const bool kept = r < slots.size() && slots[r].found;
    out.found[row] = kept ? 1 : 0;
    // The row's other vectors keep whatever R passed in.
    if (!kept) continue;
    const DesignRecord& d = slots[r].design;
    // Rows lie end to end: with 9 integers and the sizes, row 2 starts at ints[26].
    int* const ints = out.ints + r * columns;
    for (int k = 0; k < out.nints; ++k) ints[k] = d.ints[k];
    if (out.sizes) {
      ints[out.nints] = d.n12;
      ints[out.nints + 1] = d.n22;
      ints[out.nints + 2] = d.n22s;
      ints[out.nints + 3] = d.Nmax;
    }
    out.figures[4 * r] = d.typeI_error;
    out.figures[4 * r + 1] = d.power;
    out.figures[4 * r + 2] = d.PET;
    out.figures[4 * r + 3] = d.EN;
    // R has no 64-bit integer type; a double holds whole numbers exactly up to 2^53.
    out.keys[2 * r] = static_cast<double>(slots[r].key.index);
    out.keys[2 * r + 1] = static_cast<double>(slots[r].key.sequence);
  }
}

// `first` counts rows, not elements: at first = 10, slot 0 comes from found[10], figures[40] and
// keys[20]. The slots hold copies, so Dmerge_parts can write the merged rows over the same
// vectors.
std::vector<SizeSlot> read_slots(const SlotRows& in, int first) {
  const std::size_t columns = static_cast<std::size_t>(in.columns());
  std::vector<SizeSlot> slots(static_cast<std::size_t>(in.rows));
  for (int row = 0; row < in.rows; ++row) {
    const std::size_t r = static_cast<std::size_t>(first) + static_cast<std::size_t>(row);
    SizeSlot& slot = slots[static_cast<std::size_t>(row)];
    // A row not found still takes up its slot, so positions match across parts.
    if (in.found[r] == 0) continue;
    slot.found = true;
    const int* const ints = in.ints + r * columns;
    for (int k = 0; k < in.nints && k < 10; ++k) slot.design.ints[k] = ints[k];
    if (in.sizes) {
      slot.design.n12 = ints[in.nints];
      slot.design.n22 = ints[in.nints + 1];
      slot.design.n22s = ints[in.nints + 2];
      slot.design.Nmax = ints[in.nints + 3];
    }
    slot.design.typeI_error = in.figures[4 * r];
    slot.design.power = in.figures[4 * r + 1];
    slot.design.PET = in.figures[4 * r + 2];
    slot.design.EN = in.figures[4 * r + 3];
    slot.key.index = static_cast<std::int64_t>(in.keys[2 * r]);
    slot.key.sequence = static_cast<std::int64_t>(in.keys[2 * r + 1]);
  }
  return slots;
}

namespace {

// Writes one design's figures into the vectors of an *_oc entry point.
void write_figures(const DesignFigures& f, double* typeI_error, double* power,
                   double* power1, double* power2, double* PET, double* EN,
                   double* prob_both, double* prob_alone) {
  *typeI_error = f.typeI_error;
  *power = f.power;
  *power1 = f.power1;
  *power2 = f.power2;
  *PET = f.PET;
  *EN = f.EN;
  *prob_both = f.prob_both;
  *prob_alone = f.prob_alone;
}

}  // namespace

void oc_entry(FiguresOf figures, const StageDesign& d, double p0, double p1, double p2,
              double* typeI_error, double* power, double* power1, double* power2,
              double* PET, double* EN, double* prob_both, double* prob_alone) {
  if (!describes_design(d)) return;
  SearchOutcome outcome;
  // Figures are gathered here first, so a failed calculation leaves R's vectors untouched.
  DesignFigures f{};
  // The calculators' matrices are released before finish_call() may leave
  // the call by a jump.
  if (run_guarded(outcome, [&] { f = figures(d, p0, p1, p2); }))
    write_figures(f, typeI_error, power, power1, power2, PET, EN, prob_both, prob_alone);
  finish_call(&outcome);
}

void scenarios_entry(ScenariosOf scenarios, const StageDesign& d, int k, const double* q1,
                     const double* q2, const ScenarioColumns& out) {
  // k is tested while still signed; a negative one would turn huge as a size_t.
  if (!describes_design(d) || k <= 0) return;
  // R's thread polls R between the rates as a search does, so that an
  // interrupt or a time limit stops many rates; the figures' vector is gone
  // before the call ends by its outcome.
  run_entry(
      ProgressStyle::none,
      [&](Host& host) { return scenarios(d, q1, q2, static_cast<std::size_t>(k), host); },
      [&](const ScenarioRun& run) { copy_columns(run.rows, out); });
}

}  // namespace tarnwick
