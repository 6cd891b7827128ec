#pragma once

#include <mutex>

#include "services/QuillbeckAccount.h"
#include "services/UsageAnalytics.h"
#include "support/Snapshot.h"

namespace korvane::test
{

/** The live analytics of the application, answering every upload as the maker's service would; what it would have
    sent is kept here, one line per event: the name and then its properties in sending order. */
struct SentEvents
{
    SentEvents (bool consent, bool signedIn)
        : analytics (
              [this] (const juce::String& body, const auto&) {
                  const auto batch = juce::JSON::parse (body);
                  {
                      const std::lock_guard lock (mutex);
                      for (const auto& event : *batch["events"].getArray())
                          if (event["name"].toString() != "app_session_start")
                              lines.add (describe (event));
                  }
                  ombrel::account_detail::Response answer;
                  answer.status = 202;
                  answer.json = ombrel::account_detail::object ({ { "accepted", batch["events"].size() }, { "duplicates", 0 } });
                  return answer;
              },
              [] {
                  ombrel::UsageAnalytics::Options options;
                  options.automaticFlush = false;
                  return options;
              }())
    {
        analytics.setConsent (consent);
        analytics.setAuthenticated (signedIn);
    }

    static juce::String describe (const juce::var& event)
    {
        juce::String line (event["name"].toString());
        for (const auto& property : event["props"].getDynamicObject()->getProperties())
            line << " " << property.name.toString() << "=" << property.value.toString();
        return line;
    }

    /** Uploads everything queued and answers the lines sent since the last call. */
    juce::StringArray take()
    {
        while (analytics.snapshot().queued > 0)
        {
            analytics.flush();
            if (! pumpMessagesUntil ([this] { return ! analytics.snapshot().uploading; }, 5000))
                break;
        }
        const std::lock_guard lock (mutex);
        auto sent = lines;
        lines.clear();
        return sent;
    }

    std::mutex mutex;
    juce::StringArray lines;
    ombrel::UsageAnalytics analytics;
};

} // namespace korvane::test
