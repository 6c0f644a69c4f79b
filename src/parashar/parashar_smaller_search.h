// The smaller searches that a fast Parashar search of a large nmax runs
// first, for the bound their designs give.
#ifndef TARNWICK_PARASHAR_SMALLER_SEARCH_H
#define TARNWICK_PARASHAR_SMALLER_SEARCH_H

#include <atomic>
#include <vector>

#include "host.h"
#include "parashar_search.h"
#include "search_frame.h"

namespace tarnwick {
namespace parashar_fast {

// Searches of a larger nmax first search this one (see run_parashar_fast()).
extern std::atomic<int> smaller_nmax_setting;

// What a smaller search of the same setting found: every design of it is a
// design of the call. In a search for one design, the EN of its best; in a
// frontier search, floors[m] for m = 0 .. nmax: the best EN among its
// designs of largest total at most m (0 for none).
struct SmallerResult {
  bool found = false;
  int nmax = 0;
  double best = 0;
  std::vector<double> floors;
};

// Searches the setting of the call at smaller nmax until one finds a design
// (see parashar_smaller_search.cpp), writing what it found into `result`.
SearchOutcome search_smaller(const ParasharSetting& call, const RunOptions& options, Host& host,
                             SmallerResult& result);

}  // namespace parashar_fast
}  // namespace tarnwick

#endif
