#include "components/componentkind.h"

#include "components/box.h"

namespace ruko {

namespace {

constexpr TComponentKinds RunKinds()
{
    TComponentKinds kinds;
    kinds.Add<TRukoBox>(LT_BOX);
    kinds.Add<TRukoCabinet>(LT_CABINET);
    return kinds;
}

// Constant-initialised, so the list's own kinds are there before any code runs.
constinit TComponentKinds Kinds = RunKinds();

} // namespace

TComponentKinds& ComponentKinds()
{
    return Kinds;
}

TMakeComponent FindComponentKind(int code)
{
    return Kinds.Find(code);
}

} // namespace ruko
