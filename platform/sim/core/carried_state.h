// State that goes with the run when ExecPS2 starts another host program.
// Every area registers a pair with sim::registerCarriedState; the hand-over
// saves each in this order and the new program loads them in the same order.
// The IOP's module list always comes first, so that devices exist before the
// areas that restore mounts on them load their part.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace sim {

struct CarriedState {
    std::string name;
    std::function<std::string()> save;
    std::function<void(const std::string &)> load;
};

// Every registered pair, modules first.
const std::vector<CarriedState> &carriedStates();

}  // namespace sim
