#pragma once
// The class of each component type code, one table for the creation commands and the save loader
// alike. Each family of kinds exports one Register<Family>Kinds(TComponentKinds&), defined in its
// <family>kinds.cpp, with one Add line per kind; the player registers every family through one
// list (engine/componentkinds.h) by an explicit call at start-up, never by a static initialiser,
// which the linker may drop from a static library. The list's own kinds (box, cabinet) are in
// the run's table from the start.
#include <array>
#include <cstddef>
#include <memory>

namespace ruko {

class TRukoBaseList;
class TRukoObject;

using TMakeComponent = std::unique_ptr<TRukoObject> (*)(TRukoBaseList& list);

// The usual maker: a T owned by the list.
template <class T> std::unique_ptr<TRukoObject> MakeComponent(TRukoBaseList& list)
{
    return std::make_unique<T>(&list);
}

// Makers by type code (low seven bits).
class TComponentKinds
{
  public:
    static constexpr int Count = 128;

    constexpr TComponentKinds() = default;

    // Gives the code its class, replacing an earlier one; nullptr takes it away.
    constexpr void Add(int code, TMakeComponent make) { makers_[Slot(code)] = make; }
    template <class T> constexpr void Add(int code) { Add(code, MakeComponent<T>); }
    // The maker of the code, or nullptr when it has no class.
    constexpr TMakeComponent Find(int code) const { return makers_[Slot(code)]; }

  private:
    static constexpr size_t Slot(int code) { return static_cast<size_t>(code & 0x7F); }
    std::array<TMakeComponent, Count> makers_{};
};

// The run's table, which creation and the save loader read.
TComponentKinds& ComponentKinds();
// The maker of the code in the run's table.
TMakeComponent FindComponentKind(int code);

// The families, one library each (src/components/<family>/), each registering its kinds in its
// <family>kinds.cpp; declared here so the player's one list (engine/componentkinds.cpp) names them.
void RegisterCoreKinds(TComponentKinds& kinds);    // core: box, cabinet
void RegisterPictureKinds(TComponentKinds& kinds); // pictures: images, tile, map image
void RegisterTextKinds(TComponentKinds& kinds);    // text: captions, message, edit, memo
void RegisterControlKinds(TComponentKinds& kinds); // controls: button, slider, scroll bar, gauge, menus
void RegisterMediaKinds(TComponentKinds& kinds);   // media: sound, movie, timer, motion, http
void RegisterEffectKinds(TComponentKinds& kinds);  // effects: fire, wave, particle

} // namespace ruko
