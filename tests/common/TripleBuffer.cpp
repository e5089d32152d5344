#include "common/TripleBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>
#include <vector>

// A script of writes and reads on one thread: a read finds a value only if one was written since
// the last read, and then the newest.
TEST (TripleBuffer, AReadFindsTheNewestValueWrittenSinceTheLastRead)
{
    struct Step { std::vector<int> writes; bool fresh; int read; };
    const Step script[] = {
        { {}, false, 0 },
        { { 1 }, true, 1 },
        { {}, false, 1 },
        { { 2, 3, 4 }, true, 4 },
        { { 5 }, true, 5 },
        { { 6, 7 }, true, 7 },
        { {}, false, 7 },
        { {}, false, 7 },
    };

    TripleBuffer<int> buffer;
    int value = 0, step = 0;

    for (const auto& s : script)
    {
        for (const auto w : s.writes)
            buffer.write (w);

        EXPECT_EQ (buffer.readIfFresh (value), s.fresh) << "step " << step;
        EXPECT_EQ (value, s.read) << "step " << step;
        EXPECT_EQ (buffer.lastTaken(), s.read) << "step " << step;
        ++step;
    }
}

// One thread writes blocks of one number each, counting up, as fast as it can, while another
// reads: every block read is whole (never parts of two writes), and the numbers never go back.
TEST (TripleBuffer, TwoThreadsNeverSeeATornOrOlderValue)
{
    using Block = std::array<int, 256>;
    constexpr int writes = 200000;

    TripleBuffer<Block> buffer;
    std::atomic<bool> started { false };

    std::thread writer ([&buffer, &started]
    {
        Block block {};
        started = true;

        for (int n = 1; n <= writes; ++n)
        {
            block.fill (n);
            buffer.write (block);
        }
    });

    while (! started)
        std::this_thread::yield();

    Block seen {};
    int last = 0, reads = 0, torn = 0, backwards = 0;

    while (last < writes)
    {
        if (! buffer.readIfFresh (seen))
            continue;

        ++reads;
        torn += std::all_of (seen.begin(), seen.end(), [&seen] (int x) { return x == seen[0]; }) ? 0 : 1;
        backwards += seen[0] <= last ? 1 : 0;
        last = seen[0];
    }

    writer.join();

    EXPECT_EQ (torn, 0);
    EXPECT_EQ (backwards, 0);
    EXPECT_EQ (last, writes);
    EXPECT_GT (reads, 1);
    EXPECT_FALSE (buffer.readIfFresh (seen));
}
