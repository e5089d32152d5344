#pragma once

#include <array>
#include <cmath>

/** The sizes the player can choose for the editor. The layout is proportional, so a zoom is only
    a size: at zoom z the window is round (850 z) x round (650 z) logical pixels. A host's own
    scale factor (a high-resolution display) comes on top of that, as the framework's transform.
*/
namespace EditorZoom
{
    /** The window at 100 %, in logical pixels. */
    inline constexpr int baseWidth = 850;
    inline constexpr int baseHeight = 650;

    /** The steps the menu offers, smallest first; 1 is the default. */
    inline constexpr std::array<float, 5> steps { 0.75f, 1.0f, 1.25f, 1.5f, 2.0f };

    inline constexpr float defaultZoom = 1.0f;

    inline int widthAt (float zoom) { return (int) std::lround ((double) baseWidth * (double) zoom); }
    inline int heightAt (float zoom) { return (int) std::lround ((double) baseHeight * (double) zoom); }

    /** The step `zoom` is, if it is one (to a thousandth), or a negative number. */
    inline int stepIndexOf (float zoom)
    {
        for (int i = 0; i < (int) steps.size(); ++i)
            if (std::abs (steps[(size_t) i] - zoom) < 1.0e-3f)
                return i;

        return -1;
    }
}
