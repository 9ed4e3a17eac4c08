#pragma once
// What "--version" prints: the project's version, then the git description of the checkout it
// was built from, when it was built from one.

namespace ruko {

const char* RukoVersionText();

} // namespace ruko
