// The .C entry point of the strong familywise error: one figure and one
// rate per given design, for either family, so that a frontier or a scan
// of many rows costs one call.
#include "entries.h"
#include "jones_strong_error.h"
#include "parashar_strong_error.h"
#include "tarnwick_entries.h"

bool tarnwick::strong_error_asked(const int* control, int nints) {
  // After the six options, a pair per column: the design integers, then
  // n12, n22, n22s and Nmax.
  return control[6 + 2 * (nints + 4)] == 1;
}

void Dstrong_error(int* family, int* k, int* designs, double* p0, double* value,
                   double* at) {
  if (*k <= 0) return;
  const std::size_t count = static_cast<std::size_t>(*k);
  for (std::size_t i = 0; i < count; ++i) {
    const int* e = designs + 10 * i;
    const tarnwick::StageDesign d{e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9]};
    // A negative count describes no design: its figures stay as given.
    if (!tarnwick::describes_design(d)) return;
  }
  tarnwick::SearchOutcome outcome;
  tarnwick::run_guarded(outcome, [&] {
    for (std::size_t i = 0; i < count; ++i) {
      const int* e = designs + 10 * i;
      const tarnwick::StageDesign d{e[0], e[1], e[2], e[3], e[4],
                                    e[5], e[6], e[7], e[8], e[9]};
      const tarnwick::StrongError s = *family == 1
                                          ? tarnwick::parashar_strong_error(d, p0[i])
                                          : tarnwick::jones_strong_error(d, p0[i]);
      value[i] = s.value;
      at[i] = s.at;
    }
  });
  tarnwick::finish_call(&outcome);
}
