// Shows that the ThreadSanitizer build sees what it must and only that.
//   tsan_canary race   threads of one region write one counter unguarded:
//                      TSan must report it.
//   tsan_canary clean  what the search frame does: data written before a
//                      region and read by its threads, parts written by each
//                      thread before the closing barrier of a work-sharing
//                      loop and read by others after it, results read after
//                      the region; twice, the second time on libgomp's pooled
//                      threads. TSan must stay silent, which it does only
//                      with the edges that tsan_openmp_edges.cpp states.
#include <omp.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const bool race = argc > 1 && std::strcmp(argv[1], "race") == 0;
  long counter = 0;
  double input = 0;
  double part[64] = {};
  double output[4] = {};
  for (int region = 0; region < 2; ++region) {
    input = region + 1.5;
#pragma omp parallel num_threads(4)
    {
      if (race) {
        for (int i = 0; i < 1000; ++i) ++counter;
      } else {
#pragma omp for schedule(dynamic, 1)
        for (int i = 0; i < 64; ++i) part[i] = input * i;
        const int t = omp_get_thread_num();
        double sum = 0;
        for (int i = t; i < 64; i += 4) sum += part[63 - i];
        output[t] = sum;
#pragma omp barrier
      }
    }
  }
  std::printf("%ld %g\n", counter, output[0] + output[1] + output[2] + output[3]);
  return 0;
}
