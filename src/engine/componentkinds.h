#pragma once
// Every component kind the player knows, family by family: the one list the shell, the save
// tools and the tests register from.
#include "components/componentkind.h"

namespace ruko {

// Adds every family's kinds to `kinds`.
void RegisterComponentKinds(TComponentKinds& kinds);

} // namespace ruko
