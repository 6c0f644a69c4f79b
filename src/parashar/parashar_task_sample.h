// An early incumbent for a Parashar search whose smaller search found
// nothing: the same search over a sparse sample of its outer indices first.
#ifndef TARNWICK_PARASHAR_TASK_SAMPLE_H
#define TARNWICK_PARASHAR_TASK_SAMPLE_H

#include <functional>
#include <vector>

#include "search_frame.h"

namespace tarnwick {
namespace parashar_fast {

// The strides of the samples: a sample of stride k takes every k-th outer
// index of the caller's own share; the samples run from the sparsest
// stride, each next one kStrideStep times denser, down to the densest
// (4096, 256, 16 unless set). Where no sample finds a design they cost
// what they add, and a setting with no design pays all of them.
constexpr int kStrideStep = 16;
struct SampleStrides {
  int sparsest;
  int densest;
};
// Sets the strides of the searches that start after the call and returns
// those it replaces; a sparsest stride below 1 takes no sample. The results
// are the same either way.
SampleStrides set_sample_strides(SampleStrides strides);

// Runs `search` (a fast search of one nmax in the literal order, within
// the caller's limits, bound and part) on samples of growing density,
// every index of a sparser sample being in the next, until one finds a
// design; returns that run, or the last one (nothing found, no slots when
// no sample was taken) when none does, or the first that did not complete.
//
// Why it is exact: a sample is the search restricted to some of its outer
// indices, so every design it keeps is a candidate of the whole search,
// met there under the same limits, with the same EN. The best design of
// the whole search therefore has an EN no larger than the sample's best
// (in a frontier search, than the sample's best of every largest total
// at most m, for each m), which is the bound a smaller search gives and is
// used as one (see search_smaller()): it prunes only subtrees whose every
// candidate has an EN strictly above it, so designs of equal EN still meet
// the tie rule in the literal order. A part of a split search of `parts`
// parts samples with stride k parts from its own index: only indices of
// its own share (see SearchWork::interleaved_parts).
//
// Why it is fast: without any design the search prunes only by the error
// and power tests, and in a setting of large answers the small trials
// visited first hold no design, so a search of them proves that at full
// cost. Neighbouring outer indices hold alike designs, so a sparse sample
// of all sizes meets one near the optimum at a small share of that cost.
SearchRun sample_tasks(const RunOptions& options,
                       const std::function<SearchRun(const RunOptions&)>& search);

// floors[m] for m = 0 .. nmax from the slots of a frontier search of nmax
// searched <= nmax: the least EN of its designs of largest total at most m
// (0 for none); `found` says whether it holds any.
std::vector<double> floors_of(const std::vector<SizeSlot>& slots, int searched, int nmax,
                              bool& found);

}  // namespace parashar_fast
}  // namespace tarnwick

#endif
