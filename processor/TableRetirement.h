#pragma once

#include "engine/wavetables/Wavetable.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// Keeps every wavetable that was handed to the audio thread alive until the audio thread
// can no longer be reading it, and frees it on the message thread only.
//
// The audio thread brackets each render with beginRender/endRender, which makes the epoch
// odd while it renders. A table replaced while the epoch was even was not being read and
// cannot be read again (the next render sees its successor); one replaced during render e
// is safe once the epoch has moved past e. Nothing is freed on the audio thread, and no
// count of later replacements is involved. A table still parked after a collection is
// collected again shortly, so none waits for the next replacement: what is parked is only
// what was replaced during the render running at that moment.
class TableRetirement : private juce::AsyncUpdater, private juce::Timer
{
public:
    TableRetirement() = default;
    ~TableRetirement() override
    {
        cancelPendingUpdate();
        stopTimer();
    }

    // Audio thread: around every stretch in which the engine may read a published table.
    void beginRender() noexcept
    {
        epoch.fetch_add(1, std::memory_order_seq_cst);
        // No table pointer may be read before the epoch says "rendering".
        std::atomic_thread_fence(std::memory_order_seq_cst);
    }
    void endRender() noexcept { epoch.fetch_add(1, std::memory_order_seq_cst); }

    // After the engine has switched from `old` to its successor (any thread but the audio
    // thread; calls are serialised by the caller). Frees what has become safe when called
    // on the message thread; otherwise asks the message thread to do so.
    void retire(std::shared_ptr<const tx::Wavetable> old);

    // Message thread: frees every parked table the audio thread has moved past.
    void collect();

    size_t parkedCount() const;
    // The sample memory the parked tables hold.
    size_t parkedBytes() const;

private:
    struct Parked
    {
        std::shared_ptr<const tx::Wavetable> table;
        std::uint64_t epochAtRetire;
    };

    void handleAsyncUpdate() override { collect(); }
    void timerCallback() override { collect(); }
    bool canFree(const Parked& p) const;
    static bool onMessageThread();

    static constexpr int kRetryMs = 20;

    std::atomic<std::uint64_t> epoch{0};
    std::vector<Parked> parked;
    mutable juce::CriticalSection parkedLock;   // message thread and the host's state thread only
};
