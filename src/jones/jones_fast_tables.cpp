// The kernel tables of the fast Jones search and the subgroup-1 cache of a
// whole search: made here, read by the hot loop.
#include <memory>

#include "jones_fast_shared.h"

namespace tarnwick {

std::shared_ptr<const JonesFastTables> make_jones_fast_tables(const JonesSetting& setting,
                                                              int max_n) {
  return std::make_shared<const JonesFastTables>(setting, max_n);
}

double jones_null_cdf(const JonesFastTables& tables, int n, std::int64_t x) {
  return tables.null_cdf.cdf(n, x);
}

std::shared_ptr<JonesSubgroup1Cache> make_jones_subgroup1_cache() {
  return std::make_shared<JonesSubgroup1Cache>();
}

}  // namespace tarnwick
