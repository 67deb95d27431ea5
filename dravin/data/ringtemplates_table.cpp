// Ring template library: reference rows only. This first version is written
// by hand; tools/ring_templates/generate.py replaces it with the full library.
#include "dravin/data/ringtemplates.h"

namespace Dravin::Implementation {

const RingTemplateEntry kRingTemplateLibrary[] = {
    {3, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 12, "planar"},
    {3, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 10, "planar_1db"},
    {3, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 9, "planar_3sp2"},
    {4, {30, -30, 30, -30, 0, 0, 0, 0, 0}, 0, 16, "folded"},
    {4, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 50, 16, "planar"},
    {4, {50, -50, 50, -50, 0, 0, 0, 0, 0}, 120, 16, "*folded"},
    {5, {0, 30, -60, 60, -30, 0, 0, 0, 0}, 48, 20, "envelope"},
    {6, {-60, 60, -60, 60, -60, 60, 0, 0, 0}, 27, 24, "chair"},
    {6, {-30, 30, -30, 60, -60, 60, 0, 0, 0}, 27, 24, "*chair"},
    {7, {60, -60, 90, -40, -40, 90, -60, 0, 0}, 60, 28, "tw_chair"},
    {8, {-113, 76, -76, 113, -44, -76, 76, 44, 0}, 31, 32, "chair_boat"},
    {9, {-60, 120, -60, -60, 120, -60, -60, 120, -60}, 98, 36, "[3,3,3]"},
    {0, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, nullptr},
};

}  // namespace Dravin::Implementation
