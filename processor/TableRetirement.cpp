#include "processor/TableRetirement.h"

#include <algorithm>

bool TableRetirement::onMessageThread()
{
    // Without a message manager (offline tools) the calling thread is the only one that
    // reads tables besides the audio thread.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->isThisTheMessageThread();
}

bool TableRetirement::canFree(const Parked& p) const
{
    const std::uint64_t now = epoch.load(std::memory_order_seq_cst);
    return (p.epochAtRetire & 1u) == 0 || now != p.epochAtRetire;
}

void TableRetirement::retire(std::shared_ptr<const tx::Wavetable> old)
{
    if (old == nullptr)
        return;
    // Orders the engine's switch to the successor before the epoch is read.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const std::uint64_t e = epoch.load(std::memory_order_seq_cst);
    {
        const juce::ScopedLock sl(parkedLock);
        parked.push_back({std::move(old), e});
    }
    if (onMessageThread())
        collect();
    else
        triggerAsyncUpdate();
}

void TableRetirement::collect()
{
    std::vector<Parked> freed;
    bool retry = false;
    {
        const juce::ScopedLock sl(parkedLock);
        auto keep = std::stable_partition(parked.begin(), parked.end(), [this](const Parked& p) { return !canFree(p); });
        std::move(keep, parked.end(), std::back_inserter(freed));
        parked.erase(keep, parked.end());
        retry = !parked.empty();
    }
    // Timers belong to the message thread; collect runs there or without a message manager.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        if (!retry)
            stopTimer();
        else if (!isTimerRunning())
            startTimer(kRetryMs);
    }
    // `freed` goes out of scope here, outside the lock.
}

size_t TableRetirement::parkedCount() const
{
    const juce::ScopedLock sl(parkedLock);
    return parked.size();
}

size_t TableRetirement::parkedBytes() const
{
    const juce::ScopedLock sl(parkedLock);
    size_t bytes = 0;
    for (const Parked& p : parked)
        bytes += p.table->data.size() * sizeof(float);
    return bytes;
}
