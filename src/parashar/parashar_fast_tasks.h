// The tasks of the fast Parashar search and their preparation: the record
// of a call with its outer indices (n11, n12), their order and weights, and
// the binomial rows the tasks read.
#ifndef TARNWICK_PARASHAR_FAST_TASKS_H
#define TARNWICK_PARASHAR_FAST_TASKS_H

#include <cstdint>
#include <memory>

#include "parashar_fast_shared.h"
#include "parashar_search.h"
#include "search_frame.h"

namespace tarnwick {
namespace parashar_fast {

// The order in which a search visits its tasks: the literal one, or by
// ascending N1 = n11 + n12 (the literal order among equal N1), each task
// keeping its literal place and key. Small trials are cheap to search and
// hold designs whose EN prunes the large ones; a search of one thread in
// the literal order may spend long in an early task of large N1 before any
// design is found.
enum class TaskOrder { literal, by_N1 };

// The record of a fast search of `call` within `limits`, its tables not yet
// filled, with its outer indices and their weights in `work`.
std::unique_ptr<ParasharFastShared> make_record(const ParasharSetting& call,
                                                const DesignLimits& limits, SearchWork& work,
                                                TaskOrder order = TaskOrder::literal);

// The fast search of the call alone, every binomial row filled first.
SearchRun search_whole(const ParasharSetting& call, const RunOptions& options, Host& host,
                       TaskOrder order = TaskOrder::literal);

// Rows first .. last of every binomial table of a record.
SearchOutcome fill_rows(const RunOptions& options, Host& host, ParasharFastShared& f, int first,
                        int last);

}  // namespace parashar_fast
}  // namespace tarnwick

#endif
