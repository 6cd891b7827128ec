/*
 * Keeps credential text in a std::string in memory and counts loads, saves and clears, so a test
 * can check how often the code under test used the store. Every method takes the same mutex, so
 * the text and the counters can be read and changed from several threads.
 */
#pragma once

#include "services/AccountCredentialStore.h"

#include <mutex>
#include <string>

namespace korvane::test
{
/** A store in memory that counts its calls. */
class MemoryStore : public ombrel::AccountCredentialStore
{
public:
    explicit MemoryStore (juce::String initial = {}) : saved (initial.toStdString()) {}

    juce::Result load (juce::String& text) override
    {
        const std::lock_guard lock (mutex);
        ++loads;
        // The text is decoded as UTF-8 from the stored bytes and their length, so whatever save
        // stored comes back unchanged.
        text = juce::String::fromUTF8 (saved.data(), static_cast<int> (saved.size()));
        return juce::Result::ok();
    }

    juce::Result save (const juce::String& text) override
    {
        const std::lock_guard lock (mutex);
        ++saves;
        saved = text.toStdString();
        return juce::Result::ok();
    }

    juce::Result clear() override
    {
        const std::lock_guard lock (mutex);
        ++clears;
        saved.clear();
        return juce::Result::ok();
    }

    std::string text() const
    {
        const std::lock_guard lock (mutex);
        return saved;
    }

    int clearCount() const
    {
        const std::lock_guard lock (mutex);
        return clears;
    }

    int saveCount() const
    {
        const std::lock_guard lock (mutex);
        return saves;
    }

private:
    mutable std::mutex mutex;
    std::string saved;
    int loads = 0, saves = 0, clears = 0;
};
} // namespace korvane::test
