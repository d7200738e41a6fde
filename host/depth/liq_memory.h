// liq_memory.h: libimagequant's memory, given back when the conversion
// that used it ends.
//
// libimagequant 2 takes a new scratch row (16 bytes a pixel for each of its
// threads) every time it starts a pass over a large image, and keeps only
// the last: several hundred kilobytes lost with every quantisation of a
// picture of more than 4 million pixels, for as long as a host program
// runs. Set as its allocator (liq_attr_create_with_allocator), these
// functions record every block taken on a thread where a LiqAllocations is
// current; whatever libimagequant has not given back by the time the
// LiqAllocations ends is freed then. libimagequant 4 takes no allocator
// (it ignores the one given) and loses nothing, so it is not given these.
#ifndef XWD_HOST_LIQ_MEMORY_H
#define XWD_HOST_LIQ_MEMORY_H

#include <cstddef>
#include <mutex>
#include <unordered_set>

namespace xwdhost {

class LiqAllocations {
  public:
    LiqAllocations() = default;
    ~LiqAllocations(); // frees the blocks still held
    LiqAllocations(const LiqAllocations&) = delete;
    LiqAllocations& operator=(const LiqAllocations&) = delete;

    // While a Scope lives, blocks taken on its thread belong to `owner`.
    class Scope {
      public:
        explicit Scope(LiqAllocations& owner);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        LiqAllocations* previous_;
    };

    // libimagequant's malloc and free. A block is 16-byte aligned, as
    // libimagequant's own are.
    static void* allocate(size_t bytes);
    static void release(void* block);

  private:
    std::mutex mutex_;
    std::unordered_set<void*> blocks_;
};

} // namespace xwdhost

#endif // XWD_HOST_LIQ_MEMORY_H
