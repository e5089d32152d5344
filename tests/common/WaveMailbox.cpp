#include "common/WaveMailbox.h"

#include <gtest/gtest.h>

// The wave display reads the wave through the mailbox: each read asks for a copy, the audio thread
// publishes only when asked, and a read between publishes finds the copy it found before.
TEST (WaveMailbox, PublishesOnRequestAndKeepsTheLastCopy)
{
    WaveMailbox mailbox (4);
    WaveMailbox::Wave read { { 9.0f, 9.0f } };

    EXPECT_FALSE (mailbox.isWanted());
    EXPECT_FALSE (mailbox.read (read));
    EXPECT_TRUE (read.empty());
    EXPECT_TRUE (mailbox.isWanted());

    const WaveMailbox::Wave first { { 1.0f, 0.0f }, { 0.0f, 1.0f }, { -1.0f, 0.0f }, { 0.0f, -1.0f } };
    mailbox.publish (first);
    EXPECT_FALSE (mailbox.isWanted());

    ASSERT_TRUE (mailbox.read (read));
    EXPECT_EQ (read, first);
    EXPECT_TRUE (mailbox.isWanted());

    auto second = first;
    second[2] = { 0.5f, 0.5f };
    mailbox.publish (second);
    mailbox.publish (first);
    mailbox.publish (second);

    ASSERT_TRUE (mailbox.read (read));
    EXPECT_EQ (read, second);
    ASSERT_TRUE (mailbox.read (read));
    EXPECT_EQ (read, second);
    EXPECT_TRUE (mailbox.isWanted());
}
