#include "processor/Audition.h"

#include "processor/TonnixProcessor.h"

#include <algorithm>

std::vector<tx::PreviewEvent> previewEvents(const std::string& category, double sampleRate)
{
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    std::vector<tx::PreviewEvent> events;
    for (const auto& n : previewPhrase(category))
    {
        events.push_back({static_cast<std::int64_t>(rate * n.start), n.note, true});
        events.push_back({static_cast<std::int64_t>((n.start + n.length) * rate), n.note, false});
    }
    // A note-off before a note-on at the same time, so a repeated note restarts cleanly.
    std::stable_sort(events.begin(), events.end(), [](const tx::PreviewEvent& a, const tx::PreviewEvent& b) {
        return a.time != b.time ? a.time < b.time : (!a.on && b.on);
    });
    return events;
}

void TonnixProcessor::startPreview(const juce::String& category)
{
    // Built on the heap outside the lock; the lock is held only for the copy.
    const auto events = previewEvents(category.toStdString(), getSampleRate());
    const int count = std::min(static_cast<int>(events.size()), tx::kMaxPreviewEvents);

    const juce::SpinLock::ScopedLockType lock(previewLock);
    for (int i = 0; i < count; ++i)
        previewPending[i] = events[static_cast<size_t>(i)];
    previewPendingCount = count;
    previewRestart = true;
}

void TonnixProcessor::stopPreview()
{
    const juce::SpinLock::ScopedLockType lock(previewLock);
    previewPendingCount = 0;
    previewRestart = true;
}
