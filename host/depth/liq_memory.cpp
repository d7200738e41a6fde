/*
 * Puts a hidden header before each block, naming the LiqAllocations current on the allocating
 * thread. release reads the owner from there, so it works from another thread or after the Scope
 * has ended. The owner must outlive its blocks' release, which locks its mutex and edits its set;
 * its destructor frees what is left.
 */
#include "depth/liq_memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace xwdhost {

namespace {

// Before each block, its owner (or none), in room that keeps the block
// aligned as malloc's are.
constexpr size_t kHeaderBytes = 16;
static_assert(sizeof(uintptr_t) <= kHeaderBytes, "room for the owner's address");

// Each thread starts with no owner; blocks taken then are not recorded and are freed by release
// alone.
thread_local LiqAllocations* currentOwner = nullptr;

LiqAllocations* ownerOf(void* block) {
    uintptr_t address = 0;
    std::memcpy(&address, static_cast<char*>(block) - kHeaderBytes, sizeof address);
    return reinterpret_cast<LiqAllocations*>(address); // NOLINT(performance-no-int-to-ptr)
}

} // namespace

LiqAllocations::~LiqAllocations() {
    for (void* block : blocks_) {
        std::free(static_cast<char*>(block) - kHeaderBytes);
    }
}

// Remembering the previous owner lets Scopes nest, provided they end in reverse order.
LiqAllocations::Scope::Scope(LiqAllocations& owner) : previous_(currentOwner) {
    currentOwner = &owner;
}

LiqAllocations::Scope::~Scope() {
    currentOwner = previous_;
}

void* LiqAllocations::allocate(size_t bytes) {
    if (bytes > SIZE_MAX - kHeaderBytes) {
        return nullptr;
    }
    auto* start = static_cast<char*>(std::malloc(kHeaderBytes + bytes));
    if (start == nullptr) {
        return nullptr;
    }
    LiqAllocations* owner = currentOwner;
    const auto address = reinterpret_cast<uintptr_t>(owner);
    std::memcpy(start, &address, sizeof address);
    void* block = start + kHeaderBytes;
    if (owner != nullptr) {
        // Recording can itself run out of memory; the caller is a C library, so it gets null
        // instead of an exception.
        try {
            const std::lock_guard<std::mutex> lock(owner->mutex_);
            owner->blocks_.insert(block);
        } catch (...) {
            std::free(start);
            return nullptr;
        }
    }
    return block;
}

void LiqAllocations::release(void* block) {
    if (block == nullptr) {
        return;
    }
    if (LiqAllocations* owner = ownerOf(block)) {
        const std::lock_guard<std::mutex> lock(owner->mutex_);
        owner->blocks_.erase(block);
    }
    std::free(static_cast<char*>(block) - kHeaderBytes);
}

} // namespace xwdhost
