#include "services/AccountCredentialStore.h"
#include "services/KeyringNotice.h"
#include "platform/SecretServiceItem.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <chrono>
#include <future>

using ombrel::AccountCredentialStore;

namespace
{
const juce::String unlockText ("The system keyring could not unlock your saved sign-in. Sign in again to continue. "
                               "Your saved account is unchanged.");
const juce::String saveText ("You are signed in for this session. The system keyring could not save it securely; "
                             "sign in again after reopening.");
const juce::String clearText ("Could not remove the saved account from the system keyring. Try signing out again.");
const juce::String invalidText ("The saved account is invalid.");

const juce::String token43 ("tKn7Qw2Lp9Xz4Rv8Mb1Nc6Hd3Fg5Js0Ka_Ye-Ui2Oo7");

/** The HOME the private session runs in; empty when the test was not started by keyring-session.sh. */
juce::File sessionHome()
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("KORVANE_KEYRING_HOME", {});
    return path.isEmpty() ? juce::File() : juce::File (path);
}

/** Every file under folder with its size, so two listings show whether anything was written. */
juce::StringArray filesUnder (const juce::File& folder)
{
    juce::StringArray listing;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        listing.add (entry.getFile().getRelativePathFrom (folder) + " " + juce::String (entry.getFileSize()));
    listing.sort (false);
    return listing;
}

/** Runs a store call on another thread and gives up after a bound: a call that would wait for a prompt
    or hang on the bus fails the test instead of the run. */
template <typename Call>
juce::Result bounded (Call call, std::chrono::seconds limit = std::chrono::seconds (20))
{
    auto future = std::async (std::launch::async, call);
    if (future.wait_for (limit) != std::future_status::ready)
    {
        ADD_FAILURE() << "the store did not answer within " << limit.count() << " s";
        std::abort(); // the call cannot be abandoned safely
    }
    return future.get();
}

/** Items of the account's schema as the Secret Service lists them, locked ones included. */
int storedItemCount()
{
    static const SecretSchema schema = [] {
        SecretSchema s {};
        s.name = "audio.quillbeck.korvane.account";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0].name = "account";
        s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return s;
    }();
    GError* error = nullptr;
    auto* list = secret_password_search_sync (&schema, SECRET_SEARCH_ALL, nullptr, &error, "account", "default", nullptr);
    if (error != nullptr)
    {
        ADD_FAILURE() << error->message;
        g_error_free (error);
        return -1;
    }
    const auto count = static_cast<int> (g_list_length (list));
    g_list_free_full (list, g_object_unref);
    return count;
}

/** Guards every test: only a private session bus started by keyring-session.sh is ever used, never the
    desktop's keyring of whoever runs the tests. */
class SessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = sessionHome();
        ASSERT_TRUE (home.isDirectory()) << "run through tests/keyring/keyring-session.sh (see tests/keyring/CMakeLists.txt)";
        const auto bus = juce::SystemStats::getEnvironmentVariable ("DBUS_SESSION_BUS_ADDRESS", {});
        ASSERT_TRUE (bus.contains (home.getParentDirectory().getFullPathName())) << "not the private bus: " << bus;
    }

    juce::File home;
    std::shared_ptr<AccountCredentialStore> store = AccountCredentialStore::createDefault();
};

class KeyringTest : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        ASSERT_TRUE (bounded ([this] { return store->clear(); }).wasOk());
    }
};

using LockedKeyringTest = SessionTest;
using NoSecretServiceTest = SessionTest;
} // namespace

TEST_F (KeyringTest, MissingItemLoadsEmptyAndClearsTwice)
{
    juce::String text ("left over");
    const auto loaded = bounded ([&] { return store->load (text); });
    EXPECT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
    EXPECT_TRUE (text.isEmpty());

    EXPECT_TRUE (bounded ([&] { return store->save ("{\"schema\":1}"); }).wasOk());
    EXPECT_TRUE (bounded ([&] { return store->clear(); }).wasOk());
    EXPECT_TRUE (bounded ([&] { return store->clear(); }).wasOk()) << "clearing a missing item is done";
    EXPECT_EQ (storedItemCount(), 0);
}

TEST_F (KeyringTest, ReadsBackAtMost32768Bytes)
{
    struct Case
    {
        int bytes;
        bool loads;
    };
    for (const auto c : { Case { 32768, true }, Case { 32769, false }, Case { 1, true } })
    {
        SCOPED_TRACE (c.bytes);
        const auto saved = juce::String::repeatedString ("a", c.bytes - 1) + juce::String (juce::CharPointer_UTF8 ("z"));
        ASSERT_TRUE (bounded ([&] { return store->save (saved); }).wasOk());

        juce::String text ("left over");
        const auto loaded = bounded ([&] { return store->load (text); });
        EXPECT_EQ (loaded.wasOk(), c.loads);
        if (c.loads)
        {
            EXPECT_EQ (text, saved);
        }
        else
        {
            EXPECT_EQ (loaded.getErrorMessage(), invalidText);
            EXPECT_TRUE (text.isEmpty()) << "nothing of a refused item is handed out";
        }
    }
}

TEST_F (KeyringTest, SavingAgainReplacesTheOneItem)
{
    const juce::String first (juce::CharPointer_UTF8 ("{\"name\":\"S\xc3\xa9verine\"}"));
    const juce::String second ("{\"schema\":1,\"token\":\"" + token43 + "\"}");
    ASSERT_TRUE (bounded ([&] { return store->save (first); }).wasOk());
    ASSERT_TRUE (bounded ([&] { return store->save (second); }).wasOk());
    EXPECT_EQ (storedItemCount(), 1);

    juce::String text;
    ASSERT_TRUE (bounded ([&] { return store->load (text); }).wasOk());
    EXPECT_EQ (text, second);

    ASSERT_TRUE (bounded ([&] { return store->save (first); }).wasOk());
    ASSERT_TRUE (bounded ([&] { return store->load (text); }).wasOk());
    EXPECT_EQ (text, first) << "UTF-8 survives the round trip";
}

TEST_F (KeyringTest, TheTokenNeverReachesAFileInTheClear)
{
    ASSERT_TRUE (bounded ([&] { return store->save ("{\"schema\":1,\"token\":\"" + token43 + "\"}"); }).wasOk());

    // The daemon writes its keyring file at once; it must exist, or this test would prove nothing.
    const auto keyrings = home.getChildFile (".local/share/keyrings");
    ASSERT_FALSE (filesUnder (keyrings).isEmpty()) << "gnome-keyring wrote no keyring under the test HOME";

    const auto processHome = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    for (const auto& folder : { home, processHome })
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        {
            juce::MemoryBlock bytes;
            entry.getFile().loadFileAsData (bytes);
            const juce::String needle (token43);
            const std::string_view haystack (static_cast<const char*> (bytes.getData()), bytes.getSize());
            EXPECT_EQ (haystack.find (needle.toRawUTF8()), std::string_view::npos) << entry.getFile().getFullPathName();
        }
}

TEST_F (KeyringTest, TextThatIsNotUtf8IsInvalid)
{
    const ombrel::platform::SecretServiceItem item ("audio.quillbeck.korvane.account", "account", "default", "test");
    ASSERT_EQ (item.store ("{\"a\":\"\xff\xfe\"}"), ombrel::platform::SecretServiceItem::Outcome::done);

    juce::String text ("left over");
    const auto loaded = bounded ([&] { return store->load (text); });
    EXPECT_EQ (loaded.getErrorMessage(), invalidText);
    EXPECT_TRUE (text.isEmpty());
}

TEST_F (LockedKeyringTest, LockedCollectionFailsWithoutAPrompt)
{
    ASSERT_TRUE (bounded ([&] { return store->save ("{\"schema\":1}"); }).wasOk());

    GError* error = nullptr;
    auto* service = secret_service_get_sync (SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_EQ (error, nullptr);
    auto* collection = secret_collection_for_alias_sync (service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_EQ (error, nullptr);
    GList* toLock = g_list_append (nullptr, collection);
    ASSERT_EQ (secret_service_lock_sync (service, toLock, nullptr, nullptr, &error), 1);
    ASSERT_EQ (error, nullptr);
    g_list_free (toLock);

    // Unlocking would need a prompt; none can be shown, so each call has to fail on its own instead of waiting
    // for an answer that never comes.
    juce::String text ("left over");
    const auto loaded = bounded ([&] { return store->load (text); });
    EXPECT_EQ (loaded.getErrorMessage(), unlockText);
    EXPECT_TRUE (text.isEmpty());
    EXPECT_EQ (bounded ([&] { return store->save ("{}"); }).getErrorMessage(), saveText);
    EXPECT_EQ (bounded ([&] { return store->clear(); }).getErrorMessage(), clearText);

    EXPECT_TRUE (secret_collection_get_locked (collection)) << "nothing unlocked the keyring";
    EXPECT_EQ (storedItemCount(), 1) << "the saved item is unchanged";
    g_object_unref (collection);
    g_object_unref (service);
}

// Without any Secret Service nothing can have been saved: reading finds no session and clearing has nothing to
// do; only saving fails, with the notice that the sign-in ends with the program.
TEST_F (NoSecretServiceTest, NothingIsSavedOrReadAndNothingIsWritten)
{
    const auto processHome = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto before = filesUnder (home);
    const auto processBefore = filesUnder (processHome);

    juce::String text ("left over");
    const auto loaded = bounded ([&] { return store->load (text); });
    EXPECT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
    EXPECT_TRUE (text.isEmpty());
    EXPECT_EQ (bounded ([&] { return store->save ("{\"schema\":1,\"token\":\"" + token43 + "\"}"); }).getErrorMessage(),
               juce::String (ombrel::sessionNotKeptText));
    EXPECT_TRUE (bounded ([&] { return store->clear(); }).wasOk());

    EXPECT_EQ (filesUnder (home), before);
    EXPECT_TRUE (filesUnder (home).isEmpty()) << filesUnder (home).joinIntoString (", ");
    EXPECT_EQ (filesUnder (processHome), processBefore);
}
