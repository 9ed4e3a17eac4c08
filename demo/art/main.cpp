// demoart: draws every picture of the demo title as PNG files, and the movie's frames as raw RGB.
//   demoart OUTDIR          the pictures, NAME.png each
//   demoart --movie OUT.rgb the movie's frames (320x240, 24 a second, 5 s), RGB bytes one after another
#include "art.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace demoart;

namespace {

// This is both the number of wait-mark pictures and the divisor that spreads one bob over them.
constexpr int WaitFrames = 8;

// `samples` is the canvas's samples per pixel. `alpha` chooses whether the PNG keeps transparency.
// `draw` returns false when the picture cannot be drawn.
struct TPicture
{
    std::string name;
    int width, height, samples;
    bool alpha;
    std::function<bool(Canvas&)> draw;
};

std::vector<TPicture> Pictures()
{
    // Backgrounds are opaque and drawn at 3 samples. bg_black and rule_wipe use 1 sample, so no
    // averaging happens.
    std::vector<TPicture> list = {
        {"bg_title", 640, 480, 3, false,
         [](Canvas& c) {
             DrawTown(c, TTownTime::Dusk);
             return true;
         }},
        {"bg_night", 640, 480, 3, false,
         [](Canvas& c) {
             DrawTown(c, TTownTime::Night);
             return true;
         }},
        {"bg_room", 640, 480, 3, false,
         [](Canvas& c) {
             DrawRoom(c);
             return true;
         }},
        {"bg_street", 640, 480, 3, false,
         [](Canvas& c) {
             DrawStreet(c);
             return true;
         }},
        {"bg_black", 640, 480, 1, false,
         [](Canvas& c) {
             c.Draw(c.All(), Hex(0));
             return true;
         }},
        {"rule_wipe", 640, 480, 1, false,
         [](Canvas& c) {
             DrawRuleWipe(c);
             return true;
         }},
    };
    for (const char* face : {"normal", "smile", "sad"})
        list.push_back({std::string("aoi_") + face, 300, 440, 4, true, [face](Canvas& c) {
                            DrawAoi(c, face);
                            return true;
                        }});
    for (const char* face : {"normal", "smile", "angry"})
        list.push_back({std::string("ren_") + face, 300, 440, 4, true, [face](Canvas& c) {
                            DrawRen(c, face);
                            return true;
                        }});
    // `ui` wraps a drawing that cannot fail into a transparent picture at 4 samples.
    auto ui = [&](const std::string& name, int w, int h, std::function<void(Canvas&)> draw) {
        list.push_back({name, w, h, 4, true, [draw](Canvas& c) {
                            draw(c);
                            return true;
                        }});
    };
    ui("ui_window", 620, 150, DrawWindow);
    ui("ui_nameplate", 160, 32, DrawNamePlate);
    ui("ui_panel", 600, 420, DrawPanel);
    ui("ui_slot", 280, 84, DrawSlot);
    // A slider's track is two cells side by side (empty, filled), its knob three (normal, under
    // the pointer, pressed).
    ui("ui_slider_bar", 480, 12, [](Canvas& c) {
        for (int cell = 0; cell < 2; ++cell) {
            // Each cell gets its own 240×12 canvas with the same sample count. Its offset of 240
            // pixels is then a whole number of samples, as `Canvas::Draw` requires.
            Canvas part(240, 12, c.Samples());
            DrawSliderBar(part, cell == 1);
            c.Draw(part, float(cell * 240), 0);
        }
    });
    ui("ui_slider_knob", 48, 24, [](Canvas& c) {
        for (int state = 0; state < 3; ++state) {
            Canvas part(16, 24, c.Samples());
            DrawSliderKnob(part, state);
            c.Draw(part, float(state * 16), 0);
        }
    });
    ui("ui_particle", 16, 16, DrawParticle);
    // This yields the names ui_button, ui_button_hover and ui_button_press, and likewise for
    // ui_small.
    const char* states[] = {"", "_hover", "_press"};
    for (int state = 0; state < 3; ++state) {
        ui(std::string("ui_button") + states[state], 200, 40, [state](Canvas& c) { DrawButton(c, state); });
        ui(std::string("ui_small") + states[state], 72, 22, [state](Canvas& c) { DrawButton(c, state); });
    }
    for (int frame = 0; frame < WaitFrames; ++frame) {
        ui("ui_waitmark_" + std::to_string(frame), 16, 16,
           [frame](Canvas& c) { DrawWaitMark(c, frame, WaitFrames); });
    }
    // `DrawLogo` already returns bool, so it is added directly and can report failure.
    list.push_back({"ui_logo", 460, 120, 4, true, DrawLogo});
    return list;
}

int Movie(const std::string& out)
{
    std::ofstream file(out, std::ios::binary);
    // 120 frames at 24 a second make the movie's 5 seconds.
    const int frames = 120;
    for (int f = 0; f < frames; ++f) {
        // A fresh canvas each frame. Scale 0.5 draws the 640×480 scene coordinates at 320×240.
        Canvas c(320, 240, 2, 0.5f);
        const float t = f / 24.f;
        // The third argument eases from 0 towards 1 over the movie. The last frame, t ≈ 4.96,
        // stops just short of 1.
        DrawTown(c, TTownTime::Dawn, Smooth(0, 1, t / 5));
        DrawPetals(c, t, 18);
        const std::vector<uint8_t> rgba = c.Rgba();
        // Only R, G and B of each RGBA pixel are written, so every frame is 320 × 240 × 3 = 230400
        // bytes.
        for (size_t i = 0; i < rgba.size(); i += 4)
            file.write(reinterpret_cast<const char*>(&rgba[i]), 3);
    }
    // The stream state covers both opening and writing. A file that could not be opened makes
    // every write fail, and the result is 1.
    return file ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // "--movie" with any other argument count falls through to the usage message, because it
    // starts with '-'.
    if (argc == 3 && !std::strcmp(argv[1], "--movie")) return Movie(argv[2]);
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: demoart OUTDIR [NAME...] | demoart --movie OUT.rgb\n");
        return 2;
    }
    const std::string dir = argv[1];
    int status = 0;
    for (const TPicture& p : Pictures()) {
        // Further arguments select pictures by name. A name that matches no picture is silently
        // ignored.
        if (argc > 2) {
            bool wanted = false;
            for (int i = 2; i < argc; ++i)
                wanted |= p.name == argv[i];
            if (!wanted) continue;
        }
        Canvas c(p.width, p.height, p.samples);
        const std::string path = dir + "/" + p.name + ".png";
        // One failure sets the exit status to 1 but the remaining pictures are still drawn.
        if (!p.draw(c)) {
            std::fprintf(stderr, "demoart: %s: could not be drawn\n", path.c_str());
            status = 1;
        } else if (!c.SavePng(path, p.alpha)) {
            std::fprintf(stderr, "demoart: %s: cannot write\n", path.c_str());
            status = 1;
        }
    }
    return status;
}
