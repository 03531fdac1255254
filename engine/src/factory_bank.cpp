#include <vora/factory_bank.h>

namespace vora {

std::array<HybridOscillator, 3> defaultHybridOscillators() { return initialHybridOscillators(); }

} // namespace vora
