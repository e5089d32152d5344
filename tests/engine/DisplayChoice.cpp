/*
 * Replays short scripts of steps on a choice among four voices and compares what is shown and
 * waiting afterwards with a written list. Each table entry runs on a fresh fixture, whose state is
 * flattened to voice indices so that one vector comparison checks both the shown voice and the
 * queue order. A separate test covers the published index, which follows the shown voice only once
 * publish is called.
 */
#include "engine/DisplayChoice.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace
{
/** Four voices, sounding unless silenced, and the choice among them as a list of indices: the
    shown voice first (-1 for none), then the waiting ones in order.
*/
struct Choice
{
    Choice()
    {
        // Every voice starts out sounding, so only an explicit silence step can make the choice
        // pass over one.
        for (auto& voice : voices)
            voice.setEnvelope (Sustain, 0.5f);
    }

    std::vector<int> state() const
    {
        // The shown voice takes the first place even when there is none, so an empty choice gives
        // { -1 }, not an empty list.
        std::vector<int> result { indexOf (choice.shown()) };
        for (size_t i = 0; i < choice.numWaiting(); ++i)
            result.push_back (indexOf (choice.waiting (i)));
        return result;
    }

    // The subtraction is valid only for pointers into voices: &voices[2] gives 2.
    int indexOf (const Voice* voice) const { return voice != nullptr ? (int) (voice - voices) : -1; }

    Voice voices[4];
    DisplayChoice<4> choice;
};

enum class Step { offer, release, silence, removeFromQueue, moveOn };

struct Case
{
    const char* name;
    // The number is an index into voices, 0 to 3. It must be valid even for moveOn, which ignores
    // it, because the voice's address is formed before the switch.
    std::vector<std::pair<Step, int>> steps;
    std::vector<int> expected;
};

// In the skipping case, 0 is shown while 1 and 2 wait; with 1 silenced, releasing 0 shows 2 and
// leaves no one waiting, hence { 2 }.
const Case cases[] = {
    { "the first voice offered is shown, later ones wait in order", { { Step::offer, 2 }, { Step::offer, 0 }, { Step::offer, 3 } }, { 2, 0, 3 } },
    { "a voice waits once however often it is offered", { { Step::offer, 0 }, { Step::offer, 1 }, { Step::offer, 1 } }, { 0, 1 } },
    { "releasing the shown voice shows the next one", { { Step::offer, 0 }, { Step::offer, 1 }, { Step::offer, 2 }, { Step::release, 0 } }, { 1, 2 } },
    { "releasing a waiting voice leaves the shown one", { { Step::offer, 0 }, { Step::offer, 1 }, { Step::offer, 2 }, { Step::release, 1 } }, { 0, 2 } },
    { "the next one shown skips waiting voices that fell silent", { { Step::offer, 0 }, { Step::offer, 1 }, { Step::offer, 2 }, { Step::silence, 1 }, { Step::release, 0 } }, { 2 } },
    { "a silent shown voice gives way after rendering", { { Step::offer, 0 }, { Step::offer, 1 }, { Step::silence, 0 }, { Step::moveOn, 0 } }, { 1 } },
    { "nothing left sounding: nothing shown", { { Step::offer, 0 }, { Step::offer, 1 }, { Step::silence, 1 }, { Step::silence, 0 }, { Step::moveOn, 0 } }, { -1 } },
    { "a handed-back voice waits again behind the others", { { Step::offer, 0 }, { Step::offer, 1 }, { Step::offer, 2 }, { Step::removeFromQueue, 1 }, { Step::offer, 1 } }, { 0, 2, 1 } },
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }

class DisplayChoiceCases : public ::testing::TestWithParam<Case> {};
} // namespace

TEST_P (DisplayChoiceCases, ShowsOneVoiceAndKeepsTheRestInOrder)
{
    Choice c;

    for (const auto& [step, index] : GetParam().steps)
    {
        auto* voice = &c.voices[index];

        switch (step)
        {
            case Step::offer:           c.choice.offer (voice); break;
            case Step::release:         c.choice.release (voice); break;
            // The choice isn't told of the silence; it takes effect at a later release or moveOn.
            case Step::silence:         voice->silence(); break;
            case Step::removeFromQueue: c.choice.removeFromQueue (voice); break;
            case Step::moveOn:          c.choice.moveOnFromSilence(); break;
        }
    }

    EXPECT_EQ (c.state(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (DisplayChoice, DisplayChoiceCases, ::testing::ValuesIn (cases),
                          [] (const auto& info)
                          {
                              // GoogleTest rejects spaces and punctuation in test names, so they
                              // are dropped; names must still differ afterwards.
                              std::string name;
                              for (const auto* c = info.param.name; *c != 0; ++c)
                                  if (std::isalnum ((unsigned char) *c))
                                      name += *c;
                              return name;
                          });

TEST (DisplayChoice, PublishesTheShownVoicesIndexForOtherThreads)
{
    Choice c;
    EXPECT_EQ (c.choice.publishedIndex(), -1);

    c.choice.offer (&c.voices[2]);
    EXPECT_EQ (c.choice.publishedIndex(), -1);   // only what is published counts
    c.choice.publish (c.voices);
    EXPECT_EQ (c.choice.publishedIndex(), 2);

    c.voices[2].silence();
    // The first call moves off the silent voice and reports a change; the second has nothing left
    // to move from.
    EXPECT_TRUE (c.choice.moveOnFromSilence());
    EXPECT_FALSE (c.choice.moveOnFromSilence());
    c.choice.publish (c.voices);
    EXPECT_EQ (c.choice.publishedIndex(), -1);
}
