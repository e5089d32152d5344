// The audio thread never allocates, frees or locks: this binary counts every heap call and every
// mutex lock made on the thread that runs processBlock, through a scripted session of everything
// a host and a player can do, and expects none.

#include "PluginProcessor.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>
#include <pthread.h>
#include <random>
#include <thread>

// The C library's own entry points. The replacements below forward to these, since calling malloc
// from within malloc would recurse without end.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);
extern "C" void __libc_free (void*);

namespace
{
// One flag per thread, so that allocations of other threads running at the same time are not
// counted.
thread_local bool onAudioThread = false;
std::atomic<int> heapCalls { 0 };
std::atomic<int> lockCalls { 0 };

// Runs inside malloc and free, so it must not allocate or lock itself. Relaxed order is enough, as
// only the number matters.
inline void countHeap() noexcept
{
    if (onAudioThread)
        heapCalls.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

extern "C"
{
// Defined in the test binary, these take the place of the library's functions for the whole
// process, including operator new and delete where those end in malloc and free. Each counts first
// and then forwards, so behaviour stays the same on every thread.
void* malloc (size_t size) { countHeap(); return __libc_malloc (size); }
void* calloc (size_t count, size_t size) { countHeap(); return __libc_calloc (count, size); }
void* realloc (void* pointer, size_t size) { countHeap(); return __libc_realloc (pointer, size); }
void* aligned_alloc (size_t alignment, size_t size) { countHeap(); return __libc_memalign (alignment, size); }
void* memalign (size_t alignment, size_t size) { countHeap(); return __libc_memalign (alignment, size); }

// Reports failure through its return value, where the other allocators return null.
int posix_memalign (void** result, size_t alignment, size_t size)
{
    countHeap();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : 12; // ENOMEM
}

void free (void* pointer)
{
    // Freeing null does nothing, so it is not counted as a heap call.
    if (pointer != nullptr)
        countHeap();
    __libc_free (pointer);
}

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using Lock = int (*) (pthread_mutex_t*);
    // The real function is looked up once, on the first lock: RTLD_NEXT finds the next definition
    // after this one, where a plain lookup could find this function again and recurse.
    static const auto real = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));

    if (onAudioThread)
        lockCalls.fetch_add (1, std::memory_order_relaxed);

    return real (mutex);
}
}

namespace
{
/** Runs processBlock as the audio thread, counting what it does. */
void processAsAudioThread (VorneloAudioProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The flag covers processBlock alone, so the MIDI building, parameter changes and waiting done
    // by the test on this same thread stay uncounted.
    onAudioThread = true;
    processor.processBlock (buffer, midi);
    onAudioThread = false;
}
} // namespace

TEST (RealtimeSafety, TheAudioThreadNeverAllocatesOrLocks)
{
    VorneloAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    // The state is prepared ahead, and its processor is gone before the session begins; the
    // restore later needs only the bytes.
    juce::MemoryBlock otherState;
    {
        VorneloAudioProcessor other;
        setParameter (other, "Potential Amount 2", 40.0f);
        setParameter (other, "Stereoize", 70.0f);
        setParameter (other, "Number of Voices", 5.0f);
        other.getStateInformation (otherState);
    }

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // A fixed seed gives the same events in each run, so a failure can be repeated.
    std::mt19937 random (7);

    // What a session changes, block by block; a state restore arrives from another thread.
    const std::vector<std::pair<const char*, float>> changes {
        { "Potential Amount 1", 25.0f }, { "Potential Type 1", 4.0f }, { "Stereoize", 100.0f },
        { "Number of Voices", 64.0f }, { "Simulated sec / Real sec", 10000.0f }, { "Timesteps / Simulated sec", 100.0f },
        { "Pre-start simulated sec", 1000.0f }, { "FFT", 1.0f }, { "Sample Type", 0.0f }, { "Schroedinger", 0.0f },
        { "Schroedinger", 1.0f }, { "Potential Shift 2", 0.4f }, { "Number of Voices", 3.0f }, { "Simulated sec / Real sec", 40.0f },
        { "Filter Envelope Amount", 6.0f }, { "Portamento", 0.2f }, { "Wave Type", 6.0f }, { "Number of Voices", 16.0f },
        { "Anti-Aliasing", 0.0f }, { "Gain", -3.0f }, { "Anti-Aliasing", 1.0f }, { "Filter Frequency", 900.0f },
        { "Pitch Bend Range", 24.0f }, { "Stereoize", 20.0f }, { "Reverb Mix", 0.0f }, { "Reverb Mix", 50.0f },
    };

    heapCalls = 0;
    lockCalls = 0;

    for (size_t block = 0; block < 400; ++block)
    {
        midi.clear();

        for (int event = 0; event < 4; ++event)
        {
            // Positions stay within the block, 0 ... 511, and notes within 36 ... 83. Both are
            // drawn even for events that use no note.
            const auto position = (int) (random() % 512);
            const auto note = 36 + (int) (random() % 48);

            // Out of ten draws, three start notes and two end them, so voices pile up between the
            // rarer controller events. Velocities start at 1, because a note-on with velocity 0
            // counts as a note-off.
            switch (random() % 10)
            {
                case 0: case 1: case 2: midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) (1 + random() % 127)), position); break;
                case 3: case 4: midi.addEvent (juce::MidiMessage::noteOff (1, note), position); break;
                case 5: midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, (int) (random() % 128)), position); break;
                case 6: midi.addEvent (juce::MidiMessage::controllerEvent (1, 123, 0), position); break;
                case 7: midi.addEvent (juce::MidiMessage::pitchWheel (1, (int) (random() % 16384)), position); break;
                case 8: midi.addEvent (juce::MidiMessage::controllerEvent (1, 121, 0), position); break;
                default: midi.addEvent (juce::MidiMessage::controllerEvent (1, 120, 0), position); break;
            }
        }

        // One change every twenty blocks: block 10 applies entry 0, block 30 entry 1 and block 390
        // entry 19. It is made with the flag off, and the block right after it has to take it up
        // without a heap call or lock.
        if (block % 20 == 10)
        {
            const auto& [id, value] = changes[(block / 20) % changes.size()];
            setParameter (processor, id, value);
        }

        // Joining at once means the restore is complete before the next block starts; the two
        // never overlap here.
        if (block == 200)
            std::thread ([&] { processor.setStateInformation (otherState.getData(), (int) otherState.getSize()); }).join();

        processAsAudioThread (processor, buffer, midi);

        // Give the builder thread time now and then, as a live host's blocks would.
        if (block % 50 == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (30));
    }

    // Checked before the probe below, which raises both counters on purpose.
    EXPECT_EQ (heapCalls.load(), 0);
    EXPECT_EQ (lockCalls.load(), 0);

    // The counting itself works.
    onAudioThread = true;
    // Up to four heap calls, as the vector object and its elements are each allocated and freed.
    // The check asks for only two, since a compiler may leave out some of them.
    auto* probe = new std::vector<int> (100);
    delete probe;
    std::mutex mutex;
    mutex.lock();
    mutex.unlock();
    onAudioThread = false;
    // Without this, zeros above could also mean that the replacements were never linked in or the
    // flag never seen.
    EXPECT_GE (heapCalls.load(), 2);
    EXPECT_GE (lockCalls.load(), 1);
}
