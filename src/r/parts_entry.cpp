// Dmerge_parts: the parts of a split search, each run where the user's
// future plan put it, merged as the frame merges (merge_parts()).
#include <vector>

#include "entries.h"
#include "tarnwick_entries.h"

void Dmerge_parts(int* parts, int* per_size, int* rows, int* nints, int* ints,
                  double* figures, double* keys, int* found) {
  tarnwick::SearchOutcome outcome;
  // The vectors are released before finish_call() may leave the call by a
  // jump.
  tarnwick::run_guarded(outcome, [&] {
    const tarnwick::SlotRows all{*rows, *nints, true, ints, figures, keys, found};
    std::vector<std::vector<tarnwick::SizeSlot>> kept;
    for (int part = 0; part < *parts; ++part)
      kept.push_back(tarnwick::read_slots(all, part * *rows));
    tarnwick::copy_slots(tarnwick::merge_parts(kept, *per_size != 0), all);
  });
  tarnwick::finish_call(&outcome);
}
