#pragma once

#include <cmath>

/** A setting that moves to a new target in a straight line over a fixed number of samples,
    advanced sample by sample, so that its path never depends on where blocks end. Audio thread.
*/
class LinearGlide
{
public:
    /** The samples a glide takes (at least 1). */
    void setLength (int samples) noexcept { length = samples > 1 ? samples : 1; }

    /** Jumps to `value` with no glide. */
    void snapTo (float value) noexcept
    {
        current = target = value;
        remaining = 0;
    }

    /** Starts a glide from the current value to `value`, unless that is the target already. */
    void setTarget (float value) noexcept
    {
        if (value == target)
            return;

        if (! (std::isfinite (value) && std::isfinite (current)))
        {
            snapTo (value);
            return;
        }

        target = value;
        step = (target - current) / (float) length;
        remaining = length;
    }

    bool isMoving() const noexcept { return remaining > 0; }
    int remainingSamples() const noexcept { return remaining; }
    float getTarget() const noexcept { return target; }

    /** The value for the next sample; a glide's last sample lands on the target exactly. */
    float next() noexcept
    {
        if (remaining > 0)
            current = --remaining == 0 ? target : current + step;

        return current;
    }

private:
    float current = 0.0f, target = 0.0f, step = 0.0f;
    int remaining = 0, length = 1;
};
