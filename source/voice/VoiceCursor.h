#pragma once

#include "voice/Voice.h"

/** The step schedule and the read head of a voice, in locals while a span renders: what
    happens to a sample before its value is read.
*/
struct Voice::Cursor
{
    explicit Cursor (Voice& v) noexcept
        : voice (v),
          samplesPerStep (v.samplesPerStep()),
          simulating (v.snapshot->schroedinger),
          rate (v.sampleRate),
          glideTime (v.snapshot->portamento),
          schedule (v.stepSchedule),
          head (v.readHead)
    {
        // A modulated speed moves the steps on from where they are; a setting that changes
        // restarts the count.
        if (v.modulation.speed)
            schedule.retime (samplesPerStep);
    }

    /** The steps due before this sample; sets `at` to the sample's read position and moves on
        to the next.
    */
    inline int next (float& at) noexcept
    {
        const auto steps = schedule.next (samplesPerStep, simulating);
        at = head.next (rate, glideTime);
        return steps;
    }

    /** Hands the state back to the voice. */
    void store() noexcept
    {
        schedule.settle();
        voice.stepSchedule = schedule;
        voice.readHead = head;
    }

    Voice& voice;
    const double samplesPerStep;
    const bool simulating;
    const float rate, glideTime;
    StepSchedule schedule;
    ReadHead head;
};
