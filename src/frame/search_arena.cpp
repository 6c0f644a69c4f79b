#include "search_arena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TARNWICK_POISON(at, bytes) ASAN_POISON_MEMORY_REGION(at, bytes)
#define TARNWICK_UNPOISON(at, bytes) ASAN_UNPOISON_MEMORY_REGION(at, bytes)
// Under ASan every run is followed by a poisoned gap, so that reading or
// writing past its end is reported as it would be for malloc's memory.
constexpr std::size_t kRedZone = 64;
#else
#define TARNWICK_POISON(at, bytes) ((void)(at), (void)(bytes))
#define TARNWICK_UNPOISON(at, bytes) ((void)(at), (void)(bytes))
constexpr std::size_t kRedZone = 0;
#endif

namespace tarnwick {

namespace {

// Blocks start small, so that a search of a few milliseconds maps little,
// and double up to a limit, so that a large one maps few.
constexpr std::size_t kFirstBlock = std::size_t{256} << 10;
constexpr std::size_t kLargestBlock = std::size_t{16} << 20;
constexpr std::size_t kAlignment = alignof(std::max_align_t);
constexpr std::size_t kPage = 4096;

std::size_t round_up(std::size_t bytes, std::size_t to) {
  return (bytes + to - 1) / to * to;
}

void unmap(const MappedBlock& block) {
  TARNWICK_UNPOISON(block.base, block.size);
  munmap(block.base, block.size);
}

// The blocks that ended searches left for the next ones, at most kKeptBytes
// of them; the rest go back to the system. A block in the store is poisoned
// under ASan until a search takes it.
constexpr std::size_t kKeptBytes = std::size_t{16} << 20;

class BlockStore {
 public:
  ~BlockStore() {
    for (const MappedBlock& block : kept_) unmap(block);
  }

  // The smallest kept block of at least `size` bytes, if any.
  bool take(std::size_t size, MappedBlock& out) {
    std::lock_guard<std::mutex> hold(lock_);
    std::size_t best = kept_.size();
    for (std::size_t i = 0; i < kept_.size(); ++i)
      if (kept_[i].size >= size && (best == kept_.size() || kept_[i].size < kept_[best].size))
        best = i;
    if (best == kept_.size()) return false;
    out = kept_[best];
    kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(best));
    bytes_ -= out.size;
    return true;
  }

  void give(const MappedBlock& block) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (bytes_ + block.size <= kKeptBytes) {
        try {
          kept_.push_back(block);
        } catch (...) {
          unmap(block);
          return;
        }
        bytes_ += block.size;
        TARNWICK_POISON(block.base, block.size);
        return;
      }
    }
    unmap(block);
  }

 private:
  std::mutex lock_;
  std::vector<MappedBlock> kept_;
  std::size_t bytes_ = 0;
};

BlockStore& block_store() {
  static BlockStore store;
  return store;
}

}  // namespace

SearchArena::~SearchArena() {
  for (const MappedBlock& block : blocks_) block_store().give(block);
}

void* SearchArena::allocate(std::size_t bytes) {
  if (bytes > SIZE_MAX / 4) throw std::bad_alloc();
  const std::size_t asked = bytes;
  bytes = round_up(std::max<std::size_t>(bytes, 1), kAlignment) + kRedZone;
  std::lock_guard<std::mutex> hold(lock_);
  if (static_cast<std::size_t>(end_ - next_) < bytes) {
    next_block_ = next_block_ == 0 ? kFirstBlock : std::min(2 * next_block_, kLargestBlock);
    const std::size_t size = round_up(std::max(next_block_, bytes), kPage);
    blocks_.reserve(blocks_.size() + 1);  // so that the push below cannot throw
    MappedBlock block{};
    if (!block_store().take(size, block)) {
      void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (base == MAP_FAILED) throw std::bad_alloc();
      block = {static_cast<char*>(base), size};
    }
    blocks_.push_back(block);
    next_ = block.base;
    end_ = next_ + block.size;
    TARNWICK_POISON(next_, block.size);
  }
  void* out = next_;
  next_ += bytes;
  TARNWICK_UNPOISON(out, asked);
  return out;
}

}  // namespace tarnwick
