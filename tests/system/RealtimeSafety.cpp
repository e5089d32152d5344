// The audio thread never allocates, frees, locks, waits or sleeps. This binary replaces the C
// library's heap functions and every blocking pthread, semaphore and sleep call with counting
// ones, and counts what the thread running processBlock calls through a scripted session of
// everything a host and a player can do: at two sample rates and three block sizes, every
// setting change of the list, a state restore from another thread and the wave display read
// from a third. The player sends every message the engine takes, on any channel, with MPE off,
// on (with configuration messages in any order) and off again; the slots route sources to every
// destination, and the host's transport moves and stops under a synced LFO. It expects no call
// at all, and that the session took both simulation forms, at least one operator from the
// builder thread, notes told apart by their channel, both zones and every kind of modulation.
//
// A second session is paced as a live host paces it (tests/support/PacedHost.h): at the top
// simulation speed, with notes starting with the longest pre-start every 100 ms, each parameter
// in turn automated block by block; there every block must also end within its duration.
//
// Each block is framed by two failing writes (to descriptor -1) that mark where the audio thread
// is; tests/realtime-syscalls.sh runs the binary under strace and fails on any system call the
// marking thread makes between them, which catches what no replaced function can (a futex, a
// clock read that leaves the vDSO, a getpid).

#include "plugin/PluginProcessor.h"
#include "support/PacedHost.h"
#include "support/TestHelpers.h"
#include "physics/InitialShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <dlfcn.h>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <random>
#include <sched.h>
#include <semaphore.h>
#include <thread>
#include <time.h>
#include <unistd.h>

extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);
extern "C" void __libc_free (void*);

namespace
{
/** The replaced calls, each counted on its own. */
enum Call
{
    heapCall,
    mutexLock, mutexTryLock, mutexTimedLock, mutexClockLock,
    spinLock, spinTryLock,
    rwlockReadLock, rwlockWriteLock, rwlockTryReadLock, rwlockTryWriteLock,
    rwlockTimedReadLock, rwlockTimedWriteLock, rwlockClockReadLock, rwlockClockWriteLock,
    conditionWait, conditionTimedWait, conditionClockWait, conditionSignal, conditionBroadcast,
    semaphoreWait, semaphoreTryWait, semaphoreTimedWait, semaphoreClockWait, semaphorePost,
    nanoSleep, clockNanoSleep, microSleep, secondSleep, yield,
    numberOfCalls
};

constexpr std::array<const char*, numberOfCalls> callNames {
    "malloc/calloc/realloc/aligned_alloc/memalign/posix_memalign/free",
    "pthread_mutex_lock", "pthread_mutex_trylock", "pthread_mutex_timedlock", "pthread_mutex_clocklock",
    "pthread_spin_lock", "pthread_spin_trylock",
    "pthread_rwlock_rdlock", "pthread_rwlock_wrlock", "pthread_rwlock_tryrdlock", "pthread_rwlock_trywrlock",
    "pthread_rwlock_timedrdlock", "pthread_rwlock_timedwrlock", "pthread_rwlock_clockrdlock", "pthread_rwlock_clockwrlock",
    "pthread_cond_wait", "pthread_cond_timedwait", "pthread_cond_clockwait", "pthread_cond_signal", "pthread_cond_broadcast",
    "sem_wait", "sem_trywait", "sem_timedwait", "sem_clockwait", "sem_post",
    "nanosleep", "clock_nanosleep", "usleep", "sleep", "sched_yield",
};

thread_local bool onAudioThread = false;
std::array<std::atomic<int>, numberOfCalls> calls {};

inline void count (Call call) noexcept
{
    if (onAudioThread)
        calls[(size_t) call].fetch_add (1, std::memory_order_relaxed);
}

/** The C library's own function: the version a program linked today binds to (the condition
    variables keep an older one for old binaries), or the only one where there is no such version.
*/
void* libraryFunction (const char* name, const char* version)
{
    if (auto* function = dlvsym (RTLD_NEXT, name, version))
        return function;

    return dlsym (RTLD_NEXT, name);
}

template <typename Function>
Function* resolve (const char* name, const char* version)
{
    auto* function = reinterpret_cast<Function*> (libraryFunction (name, version));

    if (function == nullptr)
    {
        std::fprintf (stderr, "RealtimeSafety: no %s in the C library\n", name);
        std::abort();
    }

    return function;
}
} // namespace

// Each counts, then forwards to the C library's function, looked up on the first call. A first
// call on the audio thread looks it up there, but it has been counted by then.
#define VORNELO_FORWARD(call, name, version, ...)                                         \
    count (call);                                                                         \
    static auto* const real = resolve<decltype (name)> (#name, version);                  \
    return real (__VA_ARGS__);

extern "C"
{
void* malloc (size_t size) { count (heapCall); return __libc_malloc (size); }
void* calloc (size_t number, size_t size) { count (heapCall); return __libc_calloc (number, size); }
void* realloc (void* pointer, size_t size) { count (heapCall); return __libc_realloc (pointer, size); }
void* aligned_alloc (size_t alignment, size_t size) { count (heapCall); return __libc_memalign (alignment, size); }
void* memalign (size_t alignment, size_t size) { count (heapCall); return __libc_memalign (alignment, size); }

int posix_memalign (void** result, size_t alignment, size_t size)
{
    count (heapCall);
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : 12; // ENOMEM
}

void free (void* pointer)
{
    if (pointer != nullptr)
        count (heapCall);

    __libc_free (pointer);
}

int pthread_mutex_lock (pthread_mutex_t* m) { VORNELO_FORWARD (mutexLock, pthread_mutex_lock, "GLIBC_2.2.5", m) }
int pthread_mutex_trylock (pthread_mutex_t* m) { VORNELO_FORWARD (mutexTryLock, pthread_mutex_trylock, "GLIBC_2.34", m) }
int pthread_mutex_timedlock (pthread_mutex_t* m, const timespec* t) { VORNELO_FORWARD (mutexTimedLock, pthread_mutex_timedlock, "GLIBC_2.34", m, t) }
int pthread_mutex_clocklock (pthread_mutex_t* m, clockid_t c, const timespec* t) { VORNELO_FORWARD (mutexClockLock, pthread_mutex_clocklock, "GLIBC_2.34", m, c, t) }

int pthread_spin_lock (pthread_spinlock_t* s) { VORNELO_FORWARD (spinLock, pthread_spin_lock, "GLIBC_2.34", s) }
int pthread_spin_trylock (pthread_spinlock_t* s) { VORNELO_FORWARD (spinTryLock, pthread_spin_trylock, "GLIBC_2.34", s) }

int pthread_rwlock_rdlock (pthread_rwlock_t* l) { VORNELO_FORWARD (rwlockReadLock, pthread_rwlock_rdlock, "GLIBC_2.34", l) }
int pthread_rwlock_wrlock (pthread_rwlock_t* l) { VORNELO_FORWARD (rwlockWriteLock, pthread_rwlock_wrlock, "GLIBC_2.34", l) }
int pthread_rwlock_tryrdlock (pthread_rwlock_t* l) { VORNELO_FORWARD (rwlockTryReadLock, pthread_rwlock_tryrdlock, "GLIBC_2.34", l) }
int pthread_rwlock_trywrlock (pthread_rwlock_t* l) { VORNELO_FORWARD (rwlockTryWriteLock, pthread_rwlock_trywrlock, "GLIBC_2.34", l) }
int pthread_rwlock_timedrdlock (pthread_rwlock_t* l, const timespec* t) { VORNELO_FORWARD (rwlockTimedReadLock, pthread_rwlock_timedrdlock, "GLIBC_2.34", l, t) }
int pthread_rwlock_timedwrlock (pthread_rwlock_t* l, const timespec* t) { VORNELO_FORWARD (rwlockTimedWriteLock, pthread_rwlock_timedwrlock, "GLIBC_2.34", l, t) }
int pthread_rwlock_clockrdlock (pthread_rwlock_t* l, clockid_t c, const timespec* t) { VORNELO_FORWARD (rwlockClockReadLock, pthread_rwlock_clockrdlock, "GLIBC_2.34", l, c, t) }
int pthread_rwlock_clockwrlock (pthread_rwlock_t* l, clockid_t c, const timespec* t) { VORNELO_FORWARD (rwlockClockWriteLock, pthread_rwlock_clockwrlock, "GLIBC_2.34", l, c, t) }

int pthread_cond_wait (pthread_cond_t* v, pthread_mutex_t* m) { VORNELO_FORWARD (conditionWait, pthread_cond_wait, "GLIBC_2.3.2", v, m) }
int pthread_cond_timedwait (pthread_cond_t* v, pthread_mutex_t* m, const timespec* t) { VORNELO_FORWARD (conditionTimedWait, pthread_cond_timedwait, "GLIBC_2.3.2", v, m, t) }
int pthread_cond_clockwait (pthread_cond_t* v, pthread_mutex_t* m, clockid_t c, const timespec* t) { VORNELO_FORWARD (conditionClockWait, pthread_cond_clockwait, "GLIBC_2.34", v, m, c, t) }
int pthread_cond_signal (pthread_cond_t* v) { VORNELO_FORWARD (conditionSignal, pthread_cond_signal, "GLIBC_2.3.2", v) }
int pthread_cond_broadcast (pthread_cond_t* v) { VORNELO_FORWARD (conditionBroadcast, pthread_cond_broadcast, "GLIBC_2.3.2", v) }

int sem_wait (sem_t* s) { VORNELO_FORWARD (semaphoreWait, sem_wait, "GLIBC_2.34", s) }
int sem_trywait (sem_t* s) { VORNELO_FORWARD (semaphoreTryWait, sem_trywait, "GLIBC_2.34", s) }
int sem_timedwait (sem_t* s, const timespec* t) { VORNELO_FORWARD (semaphoreTimedWait, sem_timedwait, "GLIBC_2.34", s, t) }
int sem_clockwait (sem_t* s, clockid_t c, const timespec* t) { VORNELO_FORWARD (semaphoreClockWait, sem_clockwait, "GLIBC_2.34", s, c, t) }
int sem_post (sem_t* s) { VORNELO_FORWARD (semaphorePost, sem_post, "GLIBC_2.34", s) }

int nanosleep (const timespec* t, timespec* rest) { VORNELO_FORWARD (nanoSleep, nanosleep, "GLIBC_2.2.5", t, rest) }
int clock_nanosleep (clockid_t c, int flags, const timespec* t, timespec* rest) { VORNELO_FORWARD (clockNanoSleep, clock_nanosleep, "GLIBC_2.17", c, flags, t, rest) }
int usleep (useconds_t microseconds) { VORNELO_FORWARD (microSleep, usleep, "GLIBC_2.2.5", microseconds) }
unsigned int sleep (unsigned int seconds) { VORNELO_FORWARD (secondSleep, sleep, "GLIBC_2.2.5", seconds) }
int sched_yield() { VORNELO_FORWARD (yield, sched_yield, "GLIBC_2.2.5") }
}

#undef VORNELO_FORWARD

namespace
{
/** Where the audio thread begins and ends a block, for a tracer: system calls that fail at once
    and are told apart by their text. */
void markAudioBegin() noexcept { [[maybe_unused]] const auto r = ::write (-1, "vornelo-audio-begin", 19); }
void markAudioEnd() noexcept { [[maybe_unused]] const auto r = ::write (-1, "vornelo-audio-end", 17); }

int blocksMarked = 0;

/** What the counters hold, by call, as text (empty for none). */
std::string countedCalls()
{
    std::string text;

    for (size_t i = 0; i < calls.size(); ++i)
        if (const auto n = calls[i].load(); n != 0)
            text += std::string (callNames[i]) + ": " + std::to_string (n) + "\n";

    return text;
}

void resetCounters()
{
    for (auto& c : calls)
        c = 0;
}

/** Runs processBlock as the audio thread, counting what it does, between the tracer's marks. */
void processAsAudioThread (VorneloAudioProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    markAudioBegin();
    onAudioThread = true;
    processor.processBlock (buffer, midi);
    onAudioThread = false;
    markAudioEnd();
    ++blocksMarked;
}

/** Reads the wave display's voice as the editor does, from its own thread, until stopped. */
class DisplayReader
{
public:
    explicit DisplayReader (const VoicePool& engineToRead)
        : engine (engineToRead), thread ([this] { run(); })
    {
    }

    ~DisplayReader() { stop(); }

    void stop()
    {
        running = false;

        if (thread.joinable())
            thread.join();
    }

    int wavesRead() const noexcept { return reads.load(); }

private:
    void run()
    {
        std::vector<std::complex<float>> wave;
        wave.reserve (Grid::size);

        while (running.load())
        {
            if (engine.readDisplayedWave (wave) && ! wave.empty())
                ++reads;

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    const VoicePool& engine;
    std::atomic<bool> running { true };
    std::atomic<int> reads { 0 };
    std::thread thread;
};

/** The notes the player started last (channel and note), so that most note-offs and poly
    pressure reach a sounding note on its own channel.
*/
struct StartedNotes
{
    std::array<std::pair<int, int>, 16> notes {};
    size_t next = 0;

    void add (int channel, int note) noexcept { notes[next++ % notes.size()] = { channel, note }; }
    std::pair<int, int> any (std::mt19937& random) const noexcept { return notes[random() % notes.size()]; }
};

/** What a block carried: the notes it started (channel and note), and its MPE Configuration
    Message's master channel (0 for none) and number of member channels.
*/
struct BlockEvents
{
    std::vector<std::pair<int, int>> notesStarted;
    int master = 0;
    int members = 0;
};

/** Up to four random MIDI events in a block of `blockSize` samples, on any channel: notes, poly
    and channel pressure (two bytes), the pedal, the mod wheel (CC 1 and 33), slide (CC 74),
    bends, program changes (two bytes), All Notes Off, All Sound Off, Reset All Controllers. One
    block in eight also carries an MPE Configuration Message (CC 101 0, CC 100 6, CC 6 with the
    number of member channels, sometimes CC 38) on channel 1 or 16, its controllers shuffled.
*/
BlockEvents randomEvents (juce::MidiBuffer& midi, std::mt19937& random, int blockSize, StartedNotes& started)
{
    midi.clear();
    BlockEvents block;

    for (int event = 0; event < 4; ++event)
    {
        const auto position = (int) (random() % (unsigned) blockSize);
        const auto channel = 1 + (int) (random() % 16);
        const auto note = 36 + (int) (random() % 48);
        const auto value = (int) (random() % 128);
        const auto [startedChannel, startedNote] = started.any (random);

        switch (random() % 20)
        {
            case 0: case 1: case 2: case 3: case 4:
                midi.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) (1 + random() % 127)), position);
                started.add (channel, note);
                block.notesStarted.emplace_back (channel, note);
                break;
            case 5: case 6: case 7: midi.addEvent (juce::MidiMessage::noteOff (std::max (1, startedChannel), startedNote), position); break;
            case 8: midi.addEvent (juce::MidiMessage::controllerEvent (channel, 64, value), position); break;
            case 9: midi.addEvent (juce::MidiMessage::controllerEvent (channel, 123, 0), position); break;
            case 10: case 11: midi.addEvent (juce::MidiMessage::pitchWheel (channel, (int) (random() % 16384)), position); break;
            case 12: midi.addEvent (juce::MidiMessage::controllerEvent (channel, 121, 0), position); break;
            case 13: midi.addEvent (juce::MidiMessage::controllerEvent (channel, 120, 0), position); break;
            case 14: midi.addEvent (juce::MidiMessage::channelPressureChange (channel, value), position); break;
            case 15: midi.addEvent (juce::MidiMessage::aftertouchChange (std::max (1, startedChannel), startedNote, value), position); break;
            case 16: midi.addEvent (juce::MidiMessage::controllerEvent (channel, 1, value), position); break;
            case 17: midi.addEvent (juce::MidiMessage::controllerEvent (channel, 33, value), position); break;
            case 18: midi.addEvent (juce::MidiMessage::controllerEvent (channel, 74, value), position); break;
            default: midi.addEvent (juce::MidiMessage::programChange (channel, value), position); break;
        }
    }

    if (random() % 8 == 0)
    {
        block.master = random() % 2 == 0 ? 1 : 16;
        block.members = (int) (random() % 16);
        const auto master = block.master;
        std::array<juce::MidiMessage, 4> parts { juce::MidiMessage::controllerEvent (master, 101, 0),
                                                 juce::MidiMessage::controllerEvent (master, 100, 6),
                                                 juce::MidiMessage::controllerEvent (master, 6, block.members),
                                                 juce::MidiMessage::controllerEvent (master, 38, 0) };
        const auto count = random() % 2 == 0 ? parts.size() : parts.size() - 1;
        std::shuffle (parts.begin(), parts.begin() + (std::ptrdiff_t) count, random);

        const auto position = (int) (random() % (unsigned) blockSize);
        for (size_t i = 0; i < count; ++i)
            midi.addEvent (parts[i], position);
    }

    return block;
}

/** A host's transport as the audio thread asks for it: a tempo, and while it plays a position
    that moves on by each block's length.
*/
class MovingTransport : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (beatsPerMinute);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setIsPlaying (playing);
        info.setPpqPosition (quarterNotes);
        info.setTimeInSeconds (seconds);
        info.setTimeInSamples (samples);
        return info;
    }

    /** After a block of `blockSize` samples at `sampleRate`. */
    void advance (int blockSize, double sampleRate) noexcept
    {
        if (! playing)
            return;

        samples += blockSize;
        seconds += blockSize / sampleRate;
        quarterNotes += blockSize / sampleRate * beatsPerMinute / 60.0;
    }

    double beatsPerMinute = 120.0;
    bool playing = true;

private:
    double quarterNotes = 0.0, seconds = 0.0;
    int64_t samples = 0;
};

/** Whether any voice that sounds has `property`. */
template <typename Property>
bool anySoundingVoice (const VorneloAudioProcessor& processor, Property&& property)
{
    const auto& voices = processor.voicePool.voices;

    for (size_t v = 0; v < voices.size(); ++v)
        if (! voices[v].isSilent() && property (voices[v]))
            return true;

    return false;
}

/** What the session must have made the engine do at least once, looked at after a block (with
    what the block carried).
*/
using EngineState = std::function<bool (const VorneloAudioProcessor&, const BlockEvents&)>;

const std::vector<std::pair<const char*, EngineState>>& engineReached()
{
    static const std::vector<std::pair<const char*, EngineState>> reached {
        { "a note told apart by its member channel",
          [] (const auto& p, const auto& b)
          {
              // In a block that left the zones as they were, a note started on a member channel.
              return p.snapshot.mpe && b.master == 0
                  && std::any_of (b.notesStarted.begin(), b.notesStarted.end(), [&] (const auto& started)
                     {
                         return p.mpe.roleOf (started.first) == MpeZones::Role::member
                             && anySoundingVoice (p, [&] (const Voice& v) { return v.playingChannel() == started.first && v.playingNote() == started.second; });
                     });
          } },
        { "a lower zone as configured on channel 1",
          [] (const auto& p, const auto& b) { return p.snapshot.mpe && b.master == 1 && b.members < 15 && p.mpe.getLayout().getLowerZone().numMemberChannels == b.members; } },
        { "an upper zone as configured on channel 16",
          [] (const auto& p, const auto& b) { return p.snapshot.mpe && b.master == 16 && b.members > 0 && p.mpe.getLayout().getUpperZone().numMemberChannels == b.members; } },
        { "a pitch modulated", [] (const auto& p, const auto&) { return anySoundingVoice (p, [] (const Voice& v) { return v.getModulation().pitch; }); } },
        { "a filter frequency modulated", [] (const auto& p, const auto&) { return anySoundingVoice (p, [] (const Voice& v) { return v.getModulation().filterFrequency; }); } },
        { "a stereoize modulated", [] (const auto& p, const auto&) { return anySoundingVoice (p, [] (const Voice& v) { return v.getModulation().stereoize; }); } },
        { "a simulation speed modulated", [] (const auto& p, const auto&) { return anySoundingVoice (p, [] (const Voice& v) { return v.getModulation().speed; }); } },
        { "a wave shape modulated", [] (const auto& p, const auto&) { return anySoundingVoice (p, [] (const Voice& v) { return v.getModulation().waveShape; }); } },
        { "a level modulated", [] (const auto& p, const auto&) { return p.voicePool.modulation.movesLevel(); } },
        { "a potential's amount modulated",
          [] (const auto& p, const auto&) { return p.snapshot.potentialModulation[0] != 0.0f || p.snapshot.potentialModulation[1] != 0.0f; } },
    };

    return reached;
}

struct Session
{
    double sampleRate;
    int blockSize;
};
} // namespace

class RealtimeSafety : public ::testing::TestWithParam<Session> {};

TEST_P (RealtimeSafety, TheAudioThreadNeverAllocatesLocksWaitsOrSleeps)
{
    using S = ModulationSource;
    using D = ModulationDestination;
    const auto [sampleRate, blockSize] = GetParam();

    VorneloAudioProcessor processor;
    MovingTransport transport;
    processor.setPlayHead (&transport);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    // The state restored half-way plays MPE and other slots, with a retriggered LFO synced to
    // half notes.
    juce::MemoryBlock otherState;
    {
        VorneloAudioProcessor other;
        const std::vector<std::pair<const char*, float>> settings {
            { "Potential Amount 2", 40.0f }, { "Stereoize", 70.0f }, { "Number of Voices", 5.0f },
            { "MPE", 1.0f }, { "MPE Bend Range", 24.0f }, { "LFO Shape", 1.0f }, { "LFO Sync", 5.0f }, { "LFO Retrigger", 1.0f },
            { "Mod 1 Source", (float) S::pressure }, { "Mod 1 Destination", (float) D::pitch }, { "Mod 1 Amount", 30.0f },
            { "Mod 3 Source", (float) S::lfo }, { "Mod 3 Destination", (float) D::potentialAmount2 }, { "Mod 3 Amount", -40.0f },
            { "Mod 4 Source", (float) S::note }, { "Mod 4 Destination", (float) D::filterFrequency }, { "Mod 4 Amount", 60.0f },
        };

        for (const auto& [id, value] : settings)
            setParameter (other, id, value);

        other.getStateInformation (otherState);
    }

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::mt19937 random (7);
    StartedNotes started;

    // What a session changes, one after another; a state restore arrives from another thread
    // half-way. Changes of potential and step length each need an operator from the builder.
    // The slots fill one by one; MPE is off, then on, then off again.
    const std::vector<std::pair<const char*, float>> changes {
        { "Potential Amount 1", 25.0f }, { "Mod 1 Source", (float) S::lfo }, { "Mod 1 Destination", (float) D::potentialAmount1 }, { "Mod 1 Amount", 60.0f },
        { "Potential Type 1", 4.0f }, { "Stereoize", 100.0f },
        { "Mod 2 Source", (float) S::position }, { "Mod 2 Destination", (float) D::stereoize }, { "Mod 2 Amount", -80.0f },
        { "Number of Voices", 64.0f }, { "Mod 3 Source", (float) S::momentum }, { "Mod 3 Destination", (float) D::filterFrequency }, { "Mod 3 Amount", 50.0f },
        { "Simulated sec / Real sec", 10000.0f }, { "Mod 4 Source", (float) S::pressure }, { "Mod 4 Destination", (float) D::simulationSpeed }, { "Mod 4 Amount", -40.0f },
        { "Timesteps / Simulated sec", 100.0f }, { "Mod 5 Source", (float) S::velocity }, { "Mod 5 Destination", (float) D::level }, { "Mod 5 Amount", -30.0f },
        { "Pre-start simulated sec", 1000.0f }, { "Mod 6 Source", (float) S::random }, { "Mod 6 Destination", (float) D::pitch }, { "Mod 6 Amount", 20.0f },
        { "MPE", 1.0f }, { "LFO Retrigger", 1.0f }, { "FFT", 1.0f }, { "LFO Sync", 8.0f }, { "Sample Type", 0.0f }, { "LFO Retrigger", 0.0f },
        { "Schroedinger", 0.0f }, { "Schroedinger", 1.0f }, { "MPE Bend Range", 12.0f },
        { "Potential Shift 2", 0.4f }, { "Mod 6 Source", (float) S::slide }, { "Mod 6 Destination", (float) D::waveShift }, { "Mod 6 Amount", 70.0f },
        { "Number of Voices", 3.0f }, { "Simulated sec / Real sec", 40.0f },
        { "Mod 2 Source", (float) S::modWheel }, { "Mod 2 Destination", (float) D::waveScale }, { "Mod 2 Amount", 100.0f },
        { "LFO Shape", 4.0f }, { "LFO Rate", 30.0f }, { "Mod 5 Source", (float) S::random }, { "Mod 5 Destination", (float) D::simulationSpeed },
        { "Filter Envelope Amount", 6.0f }, { "Portamento", 0.2f }, { "Mod 3 Destination", (float) D::potentialAmount1 }, { "Wave Type", 6.0f },
        { "Number of Voices", 16.0f }, { "Anti-Aliasing", 0.0f }, { "MPE", 0.0f }, { "Gain", -3.0f }, { "Anti-Aliasing", 1.0f },
        { "Filter Frequency", 900.0f }, { "LFO Sync", 0.0f }, { "Pitch Bend Range", 24.0f }, { "Stereoize", 20.0f }, { "Reverb Mix", 0.0f },
        { "Reverb Mix", 50.0f },
    };

    // Each change plays for some 100 ms of audio (at least two blocks), whatever the rate and
    // block size.
    const auto blocksPerChange = std::max (2, (int) std::lround (0.1 * sampleRate / blockSize));
    const auto restoreAt = changes.size() / 2;

    const auto before = processor.voicePool.getActivity();
    const auto marksBefore = blocksMarked;
    std::vector<bool> applied (changes.size(), false);
    const auto& reached = engineReached();
    std::vector<int> blocksReaching (reached.size(), 0);

    // A block as the host plays it: the player's events, the block, the transport moved on by
    // it; then what the engine did.
    const auto playBlock = [&]
    {
        const auto events = randomEvents (midi, random, blockSize, started);
        processAsAudioThread (processor, buffer, midi);
        transport.advance (blockSize, sampleRate);

        for (size_t i = 0; i < reached.size(); ++i)
            blocksReaching[i] += reached[i].second (processor, events) ? 1 : 0;
    };

    resetCounters();
    DisplayReader display (processor.voicePool);

    for (size_t change = 0; change < changes.size(); ++change)
    {
        const auto& [id, value] = changes[change];
        setParameter (processor, id, value);
        applied[change] = true;

        // The host's transport stops now and then, and its tempo changes.
        transport.playing = change % 5 != 4;
        transport.beatsPerMinute = 90.0 + 7.0 * (double) (change % 9);

        std::thread restore;

        if (change == restoreAt)
            restore = std::thread ([&] { processor.setStateInformation (otherState.getData(), (int) otherState.getSize()); });

        for (int block = 0; block < blocksPerChange; ++block)
            playBlock();

        if (restore.joinable())
            restore.join();

        // A live host's blocks leave the builder thread time between them, and go on while it
        // makes the operator that a change of potential or step length needs (on a loaded
        // machine that may take long: at most some 2 s). This thread is the audio thread, so it
        // may look at the builder's side between blocks.
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

        for (int wait = 0; wait < 400 && processor.voicePool.operators.current() == nullptr; ++wait)
        {
            playBlock();
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    display.stop();
    const auto after = processor.voicePool.getActivity();

    EXPECT_EQ (countedCalls(), "") << "calls made on the audio thread";

    std::printf ("%d blocks; spans stepping %llu, spectral %llu; waves formed for the display %llu, read %d; operators handed over %llu\n",
                 blocksMarked - marksBefore,
                 (unsigned long long) (after.steppingSpans - before.steppingSpans),
                 (unsigned long long) (after.spectralSpans - before.spectralSpans),
                 (unsigned long long) (after.spectralPublishes - before.spectralPublishes), display.wavesRead(),
                 (unsigned long long) (after.operatorsHandedOver - before.operatorsHandedOver));

    EXPECT_EQ (std::count (applied.begin(), applied.end(), true), (std::ptrdiff_t) changes.size());
    EXPECT_GT (after.steppingSpans, before.steppingSpans) << "no voice stepped";
    EXPECT_GT (after.spectralSpans, before.spectralSpans) << "no voice ran in spectral form";
    EXPECT_GT (after.operatorsHandedOver, before.operatorsHandedOver) << "no operator came from the builder thread";
    EXPECT_GT (after.spectralPublishes, before.spectralPublishes) << "the display never had a wave formed from spectral form";
    EXPECT_GT (display.wavesRead(), 0);

    for (size_t i = 0; i < reached.size(); ++i)
        EXPECT_GT (blocksReaching[i], 0) << "the session never reached " << reached[i].first;
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlockSizes, RealtimeSafety,
                          ::testing::Values (Session { 44100.0, 64 }, Session { 44100.0, 512 }, Session { 44100.0, 2048 },
                                             Session { 96000.0, 64 }, Session { 96000.0, 512 }, Session { 96000.0, 2048 }),
                          [] (const auto& test) { return std::to_string ((int) test.param.sampleRate) + "Hz" + std::to_string (test.param.blockSize); });

namespace PacedHost
{
void PrintTo (const Case& testCase, std::ostream* stream) { *stream << testCase.name; }
} // namespace PacedHost

// Paced by the clock as a live host's audio thread is, one parameter automated at a time
// (tests/support/PacedHost.h): the audio thread makes no counted call, and no block takes more
// of the thread's CPU time than the block lasts. CPU time, not wall time, judges a block, so that
// other work on a busy machine does not count against it; wall time is printed beside it.
class PacedRealtime : public ::testing::TestWithParam<PacedHost::Case> {};

TEST_P (PacedRealtime, EveryBlockWithinItsDurationWithoutAllocatingOrLocking)
{
#ifndef NDEBUG
    GTEST_SKIP() << "blocks are held to their duration only in an optimised build (Release)";
#endif

    const auto& testCase = GetParam();

    resetCounters();
    const auto figures = PacedHost::play (testCase, 0.25, 1.0, [] (auto& processor, auto& buffer, auto& midi)
    {
        processAsAudioThread (processor, buffer, midi);
    });

    char text[400];
    std::snprintf (text, sizeof (text),
                   "%s: %d blocks, %.3f of real time; over budget by CPU %d, by wall %d; worst block by CPU %.3f of its "
                   "duration (at value %.2f), by wall %.3f; %d blocks begun late",
                   testCase.name.c_str(), figures.blocks, figures.realtimeFactor(), figures.overBudgetCpu, figures.overBudgetWall,
                   figures.worstCpuVsBudget, figures.worstBlockValue, figures.worstWallVsBudget, figures.lateStarts);
    std::printf ("%s\n", text);

    EXPECT_EQ (countedCalls(), "") << "calls made on the audio thread";
    EXPECT_GT (figures.blocks, 90);
    EXPECT_EQ (figures.overBudgetCpu, 0) << "blocks took more CPU time than they last (figures above)";
}

namespace
{
/** The rows whose value the spectral operator is built from (the potential and the step
    length): a change of one needs a new operator from the builder thread.
*/
bool changesTheOperator (const PacedHost::Case& testCase)
{
    const auto id = ParameterTable::rows[testCase.parameter].id;
    return id == "Timesteps / Simulated sec" || id.rfind ("Potential ", 0) == 0;
}

std::vector<PacedHost::Case> pacedCases (bool changingTheOperator)
{
    auto cases = PacedHost::allCases();
    cases.erase (std::remove_if (cases.begin(), cases.end(), [&] (const auto& c) { return changesTheOperator (c) != changingTheOperator; }),
                 cases.end());
    return cases;
}

std::string caseName (const ::testing::TestParamInfo<PacedHost::Case>& info)
{
    std::string name;

    for (const auto c : info.param.name)
        if (std::isalnum ((unsigned char) c))
            name += c;

    return name;
}
} // namespace

INSTANTIATE_TEST_SUITE_P (KeepingTheOperator, PacedRealtime, ::testing::ValuesIn (pacedCases (false)), caseName);

// While the builder thread makes the operator for a new potential or step length, the voices play
// on under the one they have, and carry their waves over when it arrives.
INSTANTIATE_TEST_SUITE_P (ChangingTheOperator, PacedRealtime, ::testing::ValuesIn (pacedCases (true)), caseName);

// The counting itself works: each replaced call, made on a marked thread the way code reaches it
// (through the standard library and the framework where they wrap it), counts where it should.
TEST (RealtimeSafetyCounting, EveryReplacedCallCounts)
{
    struct Case
    {
        Call call;
        std::function<void()> make;
    };

    std::mutex mutex;
    std::timed_mutex timedMutex;
    std::condition_variable condition;
    pthread_rwlock_t rwlock;
    pthread_rwlock_init (&rwlock, nullptr);
    pthread_spinlock_t spin;
    pthread_spin_init (&spin, PTHREAD_PROCESS_PRIVATE);
    sem_t semaphore;
    sem_init (&semaphore, 0, 8);
    const timespec past {};
    const timespec none {};

    const std::vector<Case> cases {
        { heapCall, [] { delete new std::vector<int> (100); } },
        { mutexLock, [&] { mutex.lock(); mutex.unlock(); } },
        { mutexLock, [] { juce::CriticalSection section; const juce::ScopedLock lock (section); } },
        { mutexTryLock, [&] { if (mutex.try_lock()) mutex.unlock(); } },
        { mutexTimedLock, [&] { if (timedMutex.try_lock_until (std::chrono::system_clock::now())) timedMutex.unlock(); } },
        { mutexClockLock, [&] { if (timedMutex.try_lock_for (std::chrono::milliseconds (1))) timedMutex.unlock(); } },
        { mutexClockLock, [&] { pthread_mutex_t m; pthread_mutex_init (&m, nullptr); pthread_mutex_clocklock (&m, CLOCK_MONOTONIC, &past); pthread_mutex_unlock (&m); pthread_mutex_destroy (&m); } },
        { spinLock, [&] { pthread_spin_lock (&spin); pthread_spin_unlock (&spin); } },
        { spinTryLock, [&] { pthread_spin_trylock (&spin); pthread_spin_unlock (&spin); } },
        { rwlockReadLock, [&] { pthread_rwlock_rdlock (&rwlock); pthread_rwlock_unlock (&rwlock); } },
        { rwlockWriteLock, [&] { pthread_rwlock_wrlock (&rwlock); pthread_rwlock_unlock (&rwlock); } },
        { rwlockTryReadLock, [&] { pthread_rwlock_tryrdlock (&rwlock); pthread_rwlock_unlock (&rwlock); } },
        { rwlockTryWriteLock, [&] { pthread_rwlock_trywrlock (&rwlock); pthread_rwlock_unlock (&rwlock); } },
        { rwlockTimedReadLock, [&] { pthread_rwlock_timedrdlock (&rwlock, &past); pthread_rwlock_unlock (&rwlock); } },
        { rwlockTimedWriteLock, [&] { pthread_rwlock_timedwrlock (&rwlock, &past); pthread_rwlock_unlock (&rwlock); } },
        { rwlockClockReadLock, [&] { pthread_rwlock_clockrdlock (&rwlock, CLOCK_MONOTONIC, &past); pthread_rwlock_unlock (&rwlock); } },
        { rwlockClockWriteLock, [&] { pthread_rwlock_clockwrlock (&rwlock, CLOCK_MONOTONIC, &past); pthread_rwlock_unlock (&rwlock); } },
        { conditionTimedWait, [&] { std::unique_lock<std::mutex> lock (mutex); condition.wait_until (lock, std::chrono::system_clock::now()); } },
        { conditionClockWait, [&] { std::unique_lock<std::mutex> lock (mutex); condition.wait_for (lock, std::chrono::microseconds (1)); } },
        { conditionSignal, [&] { condition.notify_one(); } },
        { conditionBroadcast, [&] { condition.notify_all(); } },
        { conditionWait, [&] { // A wait that another thread's signals end at once.
                               std::unique_lock<std::mutex> lock (mutex);
                               std::atomic<bool> done { false };
                               std::thread waker ([&] { while (! done) { const std::lock_guard<std::mutex> l (mutex); condition.notify_all(); } });
                               condition.wait (lock);
                               done = true;
                               lock.unlock();
                               waker.join(); } },
        { semaphoreWait, [&] { sem_wait (&semaphore); } },
        { semaphoreTryWait, [&] { sem_trywait (&semaphore); } },
        { semaphoreTimedWait, [&] { sem_timedwait (&semaphore, &past); } },
        { semaphoreClockWait, [&] { sem_clockwait (&semaphore, CLOCK_MONOTONIC, &past); } },
        { semaphorePost, [&] { sem_post (&semaphore); } },
        { nanoSleep, [] { std::this_thread::sleep_for (std::chrono::microseconds (1)); } },
        { clockNanoSleep, [&] { clock_nanosleep (CLOCK_MONOTONIC, 0, &none, nullptr); } },
        { microSleep, [] { usleep (0); } },
        { secondSleep, [] { sleep (0); } },
        { yield, [] { std::this_thread::yield(); } },
        { yield, [] { juce::Thread::yield(); } },
    };

    for (const auto& c : cases)
    {
        resetCounters();
        onAudioThread = true;
        c.make();
        onAudioThread = false;
        EXPECT_GE (calls[(size_t) c.call].load(), 1) << callNames[(size_t) c.call];
    }

    // Not on the marked thread, nothing counts.
    resetCounters();
    for (const auto& c : cases)
        c.make();

    EXPECT_EQ (countedCalls(), "");

    pthread_rwlock_destroy (&rwlock);
    pthread_spin_destroy (&spin);
    sem_destroy (&semaphore);
}

// For tests/realtime-syscalls.sh: how many blocks were framed by marks, to match against the
// marks its tracer saw.
class MarkedBlocksReport : public ::testing::EmptyTestEventListener
{
    void OnTestProgramEnd (const ::testing::UnitTest&) override
    {
        std::printf ("vornelo-audio-blocks-marked: %d\n", blocksMarked);
        std::fflush (stdout);
    }
};

namespace
{
const bool markedBlocksReported = []
{
    ::testing::UnitTest::GetInstance()->listeners().Append (new MarkedBlocksReport());
    return true;
}();
} // namespace
