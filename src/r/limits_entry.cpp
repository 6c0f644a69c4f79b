// The .C entry point of the library's ceilings, so that R's checks refuse
// exactly what the library cannot serve rather than a number copied by
// hand (tests compare R's constants with these).
#include "binomial_table.h"
#include "search_frame.h"
#include "tarnwick_entries.h"

void Dlimits(int* largest_n, int* most_threads) {
  *largest_n = tarnwick::kLargestTabulatedN;
  *most_threads = tarnwick::kMostThreads;
}
