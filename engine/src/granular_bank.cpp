// Allocation of the shared sample pool.
#include <vora/granular_bank.h>

#include <cstdint>
#include <cstdlib>

namespace vora {

void GranularBankDeleter::operator()(GranularBank*) const { std::free(block); }

// calloc rather than aligned operator new plus a fill: a block of this size is served from
// freshly mapped pages that are already zero, so calloc does not touch them and they stay
// unallocated until a slot is written. calloc only promises 16-byte alignment, so the block is
// over-allocated by 64 bytes and the bank placed at the first 64-byte boundary inside it; calloc
// implicitly creates the bank object there.
GranularBankPtr makeGranularBank() {
    constexpr std::size_t alignment = 64;
    void* block = std::calloc(1, sizeof(GranularBank) + alignment);
    if (block == nullptr) return GranularBankPtr(nullptr, GranularBankDeleter{});
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t aligned = (address + alignment - 1) & ~static_cast<std::uintptr_t>(alignment - 1);
    auto* bank = reinterpret_cast<GranularBank*>(aligned);
    bank->magic = granularBankMagic;
    bank->count = 1;
    return GranularBankPtr(bank, GranularBankDeleter{block});
}

} // namespace vora
