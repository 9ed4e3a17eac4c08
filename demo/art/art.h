#pragma once
// The demo's pictures. Each draws into a canvas in the coordinates of the picture's nominal size
// (640x480 for the scenes).
#include "canvas.h"

#include <string>

namespace demoart {

// The hills and the little town on them under a sky: dusk for the title, night for the endings,
// and every step from night to morning for the movie (`dawn` 0..1).
enum class TTownTime
{
    Dusk,
    Night,
    Dawn
};
void DrawTown(Canvas& c, TTownTime time, float dawn = 0);
void DrawRoom(Canvas& c);
void DrawStreet(Canvas& c);
void DrawRuleWipe(Canvas& c);
// Petals drifting across the picture at time `t` seconds.
void DrawPetals(Canvas& c, float t, int count);

// The two people (300x440). Expressions: "normal", "smile", "sad" (Aoi), "angry" (Ren).
void DrawAoi(Canvas& c, const std::string& face);
void DrawRen(Canvas& c, const std::string& face);

// Interface pieces; `state` 0 normal, 1 hover, 2 pressed.
void DrawWindow(Canvas& c);
void DrawNamePlate(Canvas& c);
void DrawButton(Canvas& c, int state);
void DrawPanel(Canvas& c);
void DrawSlot(Canvas& c);
void DrawSliderBar(Canvas& c, bool filled);
void DrawSliderKnob(Canvas& c, int state);
void DrawWaitMark(Canvas& c, int frame, int frames);
void DrawParticle(Canvas& c);
// The title's name from the IPA fonts; false when no Japanese face is installed.
bool DrawLogo(Canvas& c);

} // namespace demoart
