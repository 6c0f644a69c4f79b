// Memory that the threads of one search take and keep until the search is
// over: tables and menus built on first use, by whichever thread needs them.
//
// It comes in blocks mapped from the system, which all go back at once when
// the arena is destroyed: to the system, or, up to 16 MB in all, to a store
// the next search's arena takes its blocks from first (mapping and freeing
// pages costs about a microsecond a page, a sixth of a search of a few
// milliseconds). Memory a worker thread takes from malloc stays in that
// thread's malloc arena once it is freed, and over many searches on
// changing thread counts a session's memory would creep up; what the arena
// hands out never enters malloc at all, and what it keeps is bounded.
//
// Only trivially destructible values live here: nothing is destroyed, the
// blocks are simply unmapped. Under ASan the end of every run is guarded.
#ifndef TARNWICK_SEARCH_ARENA_H
#define TARNWICK_SEARCH_ARENA_H

#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

namespace tarnwick {

// A run of values in an arena, or empty.
template <class T>
class ArenaArray {
 public:
  ArenaArray() = default;
  ArenaArray(T* data, std::size_t size) : data_(data), size_(size) {}
  T* data() { return data_; }
  const T* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0;
};

// A block of mapped memory.
struct MappedBlock {
  char* base;
  std::size_t size;
};

class SearchArena {
 public:
  SearchArena() = default;
  SearchArena(const SearchArena&) = delete;
  SearchArena& operator=(const SearchArena&) = delete;
  ~SearchArena();

  // `bytes` of memory aligned for any value; several threads may ask at
  // once. Throws std::bad_alloc when the system has no more.
  void* allocate(std::size_t bytes);

  // `count` values of T, each value-initialised.
  template <class T>
  ArenaArray<T> array(std::size_t count) {
    static_assert(std::is_trivially_destructible<T>::value,
                  "the arena destroys nothing");
    T* data = static_cast<T*>(allocate(count * sizeof(T)));
    for (std::size_t i = 0; i < count; ++i) new (data + i) T();
    return ArenaArray<T>(data, count);
  }

  // A copy of `values`.
  template <class T>
  ArenaArray<T> copy(const std::vector<T>& values) {
    static_assert(std::is_trivially_copyable<T>::value &&
                      std::is_trivially_destructible<T>::value,
                  "the arena copies bytes and destroys nothing");
    T* data = static_cast<T*>(allocate(values.size() * sizeof(T)));
    if (!values.empty()) std::memcpy(data, values.data(), values.size() * sizeof(T));
    return ArenaArray<T>(data, values.size());
  }

 private:
  std::mutex lock_;
  std::vector<MappedBlock> blocks_;
  char* next_ = nullptr;
  char* end_ = nullptr;
  std::size_t next_block_ = 0;
};

}  // namespace tarnwick

#endif
