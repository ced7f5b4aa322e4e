// Memory cards: placeholder until the card model lands.
#include "core/console_reset.h"

namespace sim {
void resetMemoryCards() {}
void resetMcClient() {}
}  // namespace sim
