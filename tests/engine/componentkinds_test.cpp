#include "../components/picture_fixture.h"
#include "components/baselist.h"
#include "engine/comfactory.h"
#include "engine/componentkinds.h"
#include "engine/page.h"
#include "params/proptable.h"

#include <gtest/gtest.h>

#include <vector>

namespace ruko {
namespace {

// The codes a kind of the property table answers rows for (bit 0, the base windows, aside).
std::vector<int> KindsWithProperties()
{
    std::vector<int> kinds;
    for (int kind = 1; kind < CompoTypeCount; ++kind)
        for (int id = 0; id < PropertyCount; ++id)
            if ((PropertyTable[id].GetKinds | PropertyTable[id].SetKinds) & CompoTypeBit(kind)) {
                kinds.push_back(kind);
                break;
            }
    return kinds;
}

TEST(ComponentKinds, EveryKindACommandOrCreateObjectAsksForHasAMaker)
{
    TComponentKinds kinds;
    RegisterComponentKinds(kinds);

    std::vector<int> creating;
    std::vector<int> missing;
    for (int code = 0; code < CommandCodeCount; ++code)
        if (const int kind = CommandCreatedKind(code)) {
            creating.push_back(code);
            if (!kinds.Find(kind)) missing.push_back(kind);
        }
    // CreateObject takes any code: each the property table describes has its class.
    for (int kind : KindsWithProperties())
        if (!kinds.Find(kind)) missing.push_back(kind);
    EXPECT_EQ(missing, std::vector<int>{});

    // The creating commands say what they create; the scenario's box and sound commands among them.
    EXPECT_GE(creating.size(), 20u);
    EXPECT_EQ(CommandCreatedKind(ccBoxNew), LT_BOX);
    EXPECT_EQ(CommandCreatedKind(ccSound), LT_SOUND);
    EXPECT_EQ(CommandCreatedKind(ccObjDel), 0);
    // Codes without a kind make nothing.
    EXPECT_EQ(kinds.Find(LT_NONE), nullptr);
}

TEST(ComponentKinds, EveryKindAnswersExactlyItsPropertyRows)
{
    RegisterComponentKinds(ComponentKinds());
    TRukoBaseList list;
    list.SetSize(64, 48);
    for (int base = 0; base < 2; ++base) {
        SCOPED_TRACE(base);
        test::ExpectOwnPropertiesOfKind(list.GetBase(base), 0);
    }
    for (int kind : KindsWithProperties()) {
        SCOPED_TRACE(kind);
        TRukoObject* made = list.CreateComponent(kind);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetCompoType(), kind);
        test::ExpectOwnPropertiesOfKind(*made, kind);
    }
}

} // namespace
} // namespace ruko
