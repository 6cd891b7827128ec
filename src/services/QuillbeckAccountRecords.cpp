/*
 * Parses and checks the account's JSON records (user, login answer, stored session, validation
 * answer and progress page) and writes the session and user back as JSON. Each parser writes its
 * output only after every check has passed, so a failed parse leaves the caller's object as it
 * was. Times are milliseconds since the epoch and are compared through withinAfter, so no pair of
 * values can overflow. A new or checked expiry may lie at most seven days and a minute ahead, and
 * offline use ends seven days after the last successful validation.
 */
#include "QuillbeckAccount.h"
#include "ServiceConfig.h"
#include "model/Json.h"

#include <cmath>
#include <set>

namespace ombrel
{
namespace
{
using account_detail::boundedText;
using account_detail::isJsonObject;
using account_detail::parseDate;
using account_detail::validUUID;

constexpr juce::int64 longestSessionMs = 604860000; // seven days and a minute of clock skew
// Seven days. permitsOffline ends offline use this long after the last successful validation, one
// minute less than longestSessionMs allows for an expiry.
constexpr juce::int64 offlineWindowMs = 604800000;
// The limit is checked against the UTF-8 size before any parsing, so an oversized stored record is
// refused without being read.
constexpr int largestStoredRecordBytes = 32768;
// The largest activities array a progress page may carry. It matches the limit=20 that
// allowedProfileEndpoint requires of page URLs.
constexpr int activitiesPerPage = 20;

/** True when later lies after earlier by at most span, without overflow for any pair of times. */
bool withinAfter (juce::int64 earlier, juce::int64 later, juce::int64 span)
{
    // The difference is taken in unsigned 64 bits only after later > earlier has been checked, so
    // it is exact even where signed subtraction would overflow. With earlier = -2^62 and later =
    // 2^62 the difference is 2^63, which fails the span test instead of wrapping negative.
    return later > earlier && static_cast<juce::uint64> (later) - static_cast<juce::uint64> (earlier) <= static_cast<juce::uint64> (span);
}

/** A JSON integer (32- or 64-bit as the reader stored it), never a double or a string. */
bool integerIn (const juce::var& value, juce::int64 lowest, juce::int64 highest, juce::int64& out)
{
    // Only integer kinds pass. A 3.0 stored as a double or a "3" stored as a string is refused,
    // even though either would convert.
    if (! value.isInt() && ! value.isInt64())
        return false;

    const auto number = static_cast<juce::int64> (value);
    if (number < lowest || number > highest)
        return false;

    out = number;
    return true;
}
} // namespace

//==============================================================================
bool QuillbeckAccountUser::parse (const juce::var& json, QuillbeckAccountUser& out)
{
    if (! isJsonObject (json))
        return false;

    const auto& id = json["id"];
    if (! id.isString() || ! validUUID (id.toString()))
        return false;

    const auto& username = json["username"];
    const auto& email = json["email"];
    const auto& displayName = json["displayName"];
    if (! boundedText (username, 64, false) || ! boundedText (email, 254, false) || ! boundedText (displayName, 120, false))
        return false;

    const auto& verified = json["emailVerified"];
    // Only verified accounts are accepted. A missing flag, a non-boolean or false all fail, which
    // is why emailVerified is later set to true without a further test.
    if (! verified.isBool() || ! static_cast<bool> (verified))
        return false;

    juce::String avatar;
    const auto& avatarValue = json["avatarUrl"];
    // A missing avatarUrl leaves the avatar empty. A present one must be a single-line string of
    // at most 2048 characters, and when it is non-empty it must be an allowed avatar path.
    if (! avatarValue.isVoid() && ! avatarValue.isUndefined())
    {
        if (! boundedText (avatarValue, 2048, true))
            return false;

        avatar = avatarValue.toString();
        if (avatar.isNotEmpty() && ! QuillbeckAccount::allowedAvatarPath (avatar))
            return false;
    }

    out.id = id.toString();
    out.username = username.toString();
    out.email = email.toString();
    out.displayName = displayName.toString();
    out.avatarUrl = avatar;
    out.emailVerified = true;
    return true;
}

juce::var QuillbeckAccountUser::toJSON() const
{
    // Writes the same six keys that parse reads, so a user that came from parse passes parse again
    // unchanged.
    return account_detail::object ({ { "id", id },
                                     { "username", username },
                                     { "email", email },
                                     { "displayName", displayName },
                                     { "emailVerified", emailVerified },
                                     { "avatarUrl", avatarUrl } });
}

//==============================================================================
bool QuillbeckAccountSession::parseLogin (const juce::var& answer, juce::int64 nowMs, QuillbeckAccountSession& out)
{
    if (! isJsonObject (answer))
        return false;

    const auto& token = answer["token"];
    QuillbeckAccountUser user;
    if (! token.isString() || ! QuillbeckAccount::validToken (token.toString()) || ! QuillbeckAccountUser::parse (answer["user"], user))
        return false;

    const auto expiresAt = parseDate (answer["expiresAt"]);
    // The expiry must lie after now and at most seven days and a minute later. With now = N, an
    // expiresAt of N + 604860000 passes and one of N + 604860001 fails, and a date that parseDate
    // rejects comes back as 0 and fails.
    if (expiresAt == 0 || ! withinAfter (nowMs, expiresAt, longestSessionMs))
        return false;

    out.token = token.toString();
    out.user = user;
    out.expiresAtMs = expiresAt;
    // A fresh login counts as a successful validation at nowMs, and that starts the offline
    // window.
    out.lastSuccessfulValidationMs = nowMs;
    return true;
}

bool QuillbeckAccountSession::parseStored (const juce::String& text, QuillbeckAccountSession& out)
{
    if (text.getNumBytesAsUTF8() > static_cast<size_t> (largestStoredRecordBytes))
        return false;

    // The strict reader refuses integers beyond 64 bits instead of wrapping them into plausible times.
    juce::var record;
    if (Json::parse (text, record).failed() || ! isJsonObject (record))
        return false;

    // Converted through 64 bits so that no larger number wraps to 1.
    if (static_cast<juce::int64> (record["schema"]) != 1)
        return false;

    const auto& token = record["token"];
    QuillbeckAccountUser user;
    if (! token.isString() || ! QuillbeckAccount::validToken (token.toString()) || ! QuillbeckAccountUser::parse (record["user"], user))
        return false;

    const auto& expires = record["expiresAtMs"];
    const auto& validated = record["lastSuccessfulValidationMs"];
    // Both times must be stored as 64-bit integers. A double, a string, or a value the reader kept
    // as a 32-bit int fails.
    if (! expires.isInt64() || ! validated.isInt64())
        return false;

    const auto e = static_cast<juce::int64> (expires);
    const auto last = static_cast<juce::int64> (validated);
    // The record is kept only when the validation time is positive and the expiry follows it
    // within the longest session. Whether that expiry is still in the future is left to
    // permitsOffline and validationDecision.
    if (last < 1 || ! withinAfter (last, e, longestSessionMs))
        return false;

    out.token = token.toString();
    out.user = user;
    out.expiresAtMs = e;
    out.lastSuccessfulValidationMs = last;
    return true;
}

bool QuillbeckAccountSession::acceptValidation (const juce::var& answer, juce::int64 nowMs)
{
    const auto expiresAt = parseDate (answer["expiresAt"]);
    QuillbeckAccountUser checked;
    if (expiresAt == 0 || ! QuillbeckAccountUser::parse (answer["user"], checked))
        return false;

    // A validation may refresh the user's details but may not switch accounts or move the expiry.
    // The id and expiresAt must equal the held ones, and the expiry must still lie ahead of now
    // within the longest session.
    if (checked.id != user.id || expiresAt != expiresAtMs || ! withinAfter (nowMs, expiresAt, longestSessionMs))
        return false;

    // The checked user replaces the held one, which takes up changed names or avatar. The
    // validation time advances, and that restarts the offline window.
    user = checked;
    lastSuccessfulValidationMs = nowMs;
    return true;
}

bool QuillbeckAccountSession::permitsOffline (juce::int64 nowMs) const
{
    const auto last = lastSuccessfulValidationMs;
    // Offline use needs a well-formed token, a verified user with a UUID id, a validation time V
    // that is not in the future, and an unexpired session. A session validated at V is accepted up
    // to V + 604799999 and refused at V + 604800000, or sooner if expiresAtMs comes first.
    return QuillbeckAccount::validToken (token)
        && user.emailVerified
        && validUUID (user.id)
        && last > 0
        && last <= nowMs
        && nowMs < expiresAtMs
        && nowMs - last < offlineWindowMs;
}

juce::String QuillbeckAccountSession::toStoredJSON() const
{
    // Schema 1 is the only version parseStored accepts. The two times go in as juce::int64 values,
    // which parseStored requires them to be.
    const auto record = account_detail::object ({ { "schema", 1 },
                                                  { "token", token },
                                                  { "user", user.toJSON() },
                                                  { "expiresAtMs", expiresAtMs },
                                                  { "lastSuccessfulValidationMs", lastSuccessfulValidationMs } });
    // One line in the framework's layout; unlike the framework's writer it escapes every control
    // character in standard form, so any user text read back by parseStored survives the round trip.
    return Json::toText (record);
}

void QuillbeckAccountSession::clear()
{
    // After clearing, permitsOffline fails on the empty token and the zero validation time, and
    // validationDecision returns sessionInvalid.
    token.clear();
    user = {};
    expiresAtMs = 0;
    lastSuccessfulValidationMs = 0;
}

//==============================================================================
bool QuillbeckAccountProgress::parse (const juce::var& answer, const juce::String& accountId, QuillbeckAccountProgress& out)
{
    // The answer is tied to one account: the accountId asked about must be a UUID, and the answer
    // must name exactly that id.
    if (! isJsonObject (answer) || ! validUUID (accountId))
        return false;

    const auto& answeredId = answer["accountId"];
    if (! answeredId.isString() || answeredId.toString() != accountId)
        return false;

    const auto& progress = answer["progress"];
    if (! isJsonObject (progress))
        return false;

    juce::int64 total = 0, level = 0, start = 0, next = 0, into = 0, toNext = 0;
    // The ranges keep every value inside int for the casts at the end. Level 3163 is the last
    // whose curve end, 3163^2 * 100 = 1000456900, stays within the 1001000000 ceiling of
    // nextLevelExp.
    if (! integerIn (progress["totalExp"], 0, 1000000000, total)
        || ! integerIn (progress["level"], 1, 3163, level)
        || ! integerIn (progress["levelStartExp"], 0, 1000000000, start)
        || ! integerIn (progress["nextLevelExp"], 1, 1001000000, next)
        || ! integerIn (progress["expIntoLevel"], 0, 1000000000, into)
        || ! integerIn (progress["expToNextLevel"], 1, 1001000000, toNext))
        return false;

    const auto& levelName = progress["levelName"];
    const auto& percent = progress["percentToNextLevel"];
    if (! boundedText (levelName, 80, false) || ! (percent.isDouble() || percent.isInt()))
        return false;

    // The level curve: level L spans (L-1)^2 * 100 up to L^2 * 100 points.
    if (start != (level - 1) * (level - 1) * 100 || next != level * level * 100)
        return false;
    // The figures must agree with one another. At level 3, with start 400 and next 900, a total of
    // 650 needs expIntoLevel 250 and expToNextLevel 250. A total of 900 would belong to level 4,
    // so it fails here.
    if (total < start || total >= next || into != total - start || toNext != next - total)
        return false;

    const auto percentValue = static_cast<double> (percent);
    // The percentage is recomputed, not trusted. 250 of 500 gives round(5000) / 100 = 50.00, and
    // the answer's value may differ from that two-decimal figure by at most 0.001.
    const auto hundredths = std::round (10000.0 * static_cast<double> (total - start) / static_cast<double> (next - start));
    if (! std::isfinite (percentValue) || std::abs (percentValue - hundredths / 100.0) > 0.001)
        return false;

    const auto* rows = answer["activities"].getArray();
    if (rows == nullptr || rows->size() > activitiesPerPage)
        return false;

    std::vector<Activity> activities;
    std::set<juce::String> seenIds;
    for (const auto& row : *rows)
    {
        if (! isJsonObject (row))
            return false;

        const auto& id = row["id"];
        const auto& label = row["label"];
        juce::int64 exp = 0;
        // Each activity id must be a UUID that appears only once on the page. A repeated id
        // refuses the whole answer.
        if (! id.isString() || ! validUUID (id.toString()) || ! seenIds.insert (id.toString()).second)
            return false;
        if (! boundedText (label, 160, false) || ! integerIn (row["exp"], 1, 100000, exp) || parseDate (row["occurredAt"]) == 0)
            return false;

        activities.push_back ({ id.toString(), label.toString(), row["occurredAt"].toString(), static_cast<int> (exp) });
    }

    juce::String cursor;
    const auto& nextCursor = answer["nextCursor"];
    if (! nextCursor.isVoid() && ! nextCursor.isUndefined())
    {
        if (! nextCursor.isString())
            return false;

        // The cursor is judged by building the next page's URL and passing it through the same
        // profile allow-list that requests use, so only a cursor that rule accepts is kept.
        const juce::URL page (serviceOrigin() + "/api/v1/native/profile/progress?limit=20&cursor=" + nextCursor.toString());
        if (! QuillbeckAccount::allowedProfileEndpoint (page))
            return false;

        cursor = nextCursor.toString();
    }

    out.accountId = accountId;
    out.levelName = levelName.toString();
    out.nextCursor = cursor;
    out.totalExp = static_cast<int> (total);
    out.level = static_cast<int> (level);
    out.expIntoLevel = static_cast<int> (into);
    out.expToNextLevel = static_cast<int> (toNext);
    out.percentToNextLevel = percentValue;
    out.activities = std::move (activities);
    return true;
}
} // namespace ombrel
