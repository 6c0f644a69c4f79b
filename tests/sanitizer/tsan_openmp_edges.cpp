// Tells ThreadSanitizer what orderings an OpenMP parallel region gives.
//
// Debian's libgomp is not built with ThreadSanitizer: it wakes its pooled
// threads, joins them and holds them at barriers through atomics and futexes
// that TSan cannot see. TSan then takes every write that R's thread made
// before a region and every read it makes after one, and everything that a
// barrier orders, as races, in the project's own frames, where no
// suppression could tell them from real ones. Linked into a test binary
// with -Wl,--wrap for the functions below, these wrappers state the
// orderings that the OpenMP standard guarantees, and nothing more:
//  - fork: all that the calling thread did before the region happens before
//    every thread of the region starts its share;
//  - barrier (GOMP_barrier, and GOMP_loop_end, the closing barrier of a
//    work-sharing loop without nowait): all that every thread of the team did
//    before it happens before what any of them does after it;
//  - join: all that every thread did in the region happens before the
//    calling thread goes on after it.
// Between two of those points the threads of a region get no ordering
// among themselves, so races between them, the ones that matter here, are
// still reported. tools/sanitize.sh checks that the test binaries call no
// other libgomp function that orders memory. Nested regions are not used.
#include <sanitizer/tsan_interface.h>

extern "C" {
void __real_GOMP_parallel(void (*fn)(void*), void* data, unsigned num_threads,
                          unsigned flags);
void __real_GOMP_barrier(void);
void __real_GOMP_loop_end(void);
}

namespace {

struct Region {
  void (*fn)(void*);
  void* data;
  // Separate addresses, so that no edge is stated that OpenMP does not give:
  // a thread that ends its share is not ordered before another's start.
  char fork;
  char join;
  // Barriers alternate between two addresses. A thread can be at most one
  // barrier ahead of the slowest (it cannot pass barrier k + 1 before every
  // thread has reached it), so no thread releases at barrier k + 2 before
  // every thread has acquired at barrier k.
  char barrier[2];
};

thread_local Region* current_region = nullptr;
thread_local unsigned barriers_passed = 0;

void run_share(void* p) {
  Region* region = static_cast<Region*>(p);
  __tsan_acquire(&region->fork);
  current_region = region;
  barriers_passed = 0;
  region->fn(region->data);
  current_region = nullptr;
  __tsan_release(&region->join);
}

void across_barrier(void (*wait)()) {
  Region* region = current_region;
  if (region == nullptr) {  // outside a region: one thread, nothing to order
    wait();
    return;
  }
  char* token = &region->barrier[barriers_passed++ & 1u];
  __tsan_release(token);
  wait();
  __tsan_acquire(token);
}

}  // namespace

extern "C" void __wrap_GOMP_parallel(void (*fn)(void*), void* data,
                                     unsigned num_threads, unsigned flags) {
  Region region{fn, data, 0, 0, {0, 0}};
  __tsan_release(&region.fork);
  __real_GOMP_parallel(run_share, &region, num_threads, flags);
  __tsan_acquire(&region.join);
}

extern "C" void __wrap_GOMP_barrier(void) { across_barrier(__real_GOMP_barrier); }

extern "C" void __wrap_GOMP_loop_end(void) { across_barrier(__real_GOMP_loop_end); }
