/*
 * Drives a Python HTTPS stub as a child process and talks to it only through files. The
 * constructor starts the script in a temporary folder and reads one JSON line that names its port,
 * certificate authorities, event log and scenario file. setRoutes writes Route objects into the
 * scenario file, release creates marker files beside it, and events parses the stub's log line by
 * line. The static helpers read fields from the logged request objects.
 */
#include "ServiceStub.h"

#include "BuildPaths.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace korvane::test
{
namespace
{
// Uses the system interpreter by its absolute path if it exists, and otherwise leaves python3 to
// be found on the search path.
juce::String pythonInterpreter()
{
    const juce::File system ("/usr/bin/python3");
    return system.existsAsFile() ? system.getFullPathName() : juce::String ("python3");
}

juce::File stubScript()
{
    return juce::File (build_paths::sourceDir()).getChildFile ("tests/peers/service_stub.py");
}

// Turns a Route into the object the stub reads. The body is sent base64-encoded so that any bytes
// survive JSON, and each header is a two-element array so that repeated names are kept.
juce::var toVar (const ServiceStub::Route& route)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("status", route.status);

    juce::Array<juce::var> headers;
    for (const auto& [name, value] : route.headers)
        headers.add (juce::Array<juce::var> { name, value });
    object->setProperty ("headers", headers);

    object->setProperty ("bodyBase64", juce::Base64::toBase64 (route.body.getData(), route.body.getSize()));
    object->setProperty ("delayMs", route.delayMs);
    // A negative length means the body's real size is announced, so the key is left out.
    if (route.declaredLength >= 0)
        object->setProperty ("declareLength", route.declaredLength);
    object->setProperty ("chunked", route.chunked);
    object->setProperty ("chunkSize", route.chunkSize);
    object->setProperty ("holdBodyUntilClose", route.holdBodyUntilClose);
    if (route.holdUntil.isNotEmpty())
        object->setProperty ("holdUntil", route.holdUntil);
    object->setProperty ("repeat", route.repeat);
    object->setProperty ("acceptsEvents", route.acceptsEvents);
    // A route with follow-ups becomes a sequence whose first entry is this route with its then
    // list cleared, so that it does not contain itself; a route a with then {b, c} becomes [a, b,
    // c].
    if (! route.then.empty())
    {
        auto first = route;
        first.then.clear();
        juce::Array<juce::var> sequence { toVar (first) };
        for (const auto& next : route.then)
            sequence.add (toVar (next));
        object->setProperty ("sequence", sequence);
    }
    return juce::var (object);
}
} // namespace

ServiceStub::Route ServiceStub::Route::json (int status, const juce::String& text)
{
    Route route;
    route.status = status;
    route.headers.emplace_back ("Content-Type", "application/json");
    route.body.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    return route;
}

ServiceStub::Route ServiceStub::Route::eventsAccepted()
{
    auto route = json (202, "{}");
    route.acceptsEvents = true;
    return route;
}

ServiceStub::Route ServiceStub::Route::bytes (int status, const juce::String& contentType, const juce::MemoryBlock& body)
{
    Route route;
    route.status = status;
    if (contentType.isNotEmpty())
        route.headers.emplace_back ("Content-Type", contentType);
    // JUCE's MemoryBlock copy passes a null pointer to memcpy for an empty block (undefined behaviour).
    if (body.getSize() > 0)
        route.body = body;
    return route;
}

// Returns the route itself so calls can be chained, as in Route::json (200, "{}").header ("ETag",
// "x").
ServiceStub::Route& ServiceStub::Route::header (const juce::String& name, const juce::String& value)
{
    headers.emplace_back (name, value);
    return *this;
}

// The proxy variables are removed for this whole process, not only for the stub.
ServiceStub::ServiceStub (juce::StringArray hosts) : hostNames (std::move (hosts))
{
    // Tests reach the stub directly; a proxy from the environment would take the requests elsewhere.
    for (auto* name : { "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY" })
        ::unsetenv (name);

    juce::StringArray command { pythonInterpreter(), stubScript().getFullPathName(), "--dir", folder.path().getFullPathName() };
    for (const auto& host : hostNames)
        command.add ("--host"), command.add (host);

    // If the script cannot be started, portNumber stays zero and running() reports false.
    if (! process.start (command, false))
        return;

    // The stub prints one JSON line once it listens; it first makes its certificates. The pipe is read
    // through a buffered stream that waits for a full buffer, so read byte by byte up to the newline.
    juce::MemoryOutputStream line;
    char c = 0;
    while (process.readProcessOutput (&c, 1) == 1 && c != '\n')
        line.writeByte (c);

    // If the line is not JSON, started is void: the port reads as zero and every file is an empty
    // path.
    const auto started = juce::JSON::parse (line.toString());
    portNumber = static_cast<int> (started["port"]);
    ca = juce::File (started["ca"].toString());
    untrustedCa = juce::File (started["untrustedCa"].toString());
    logFile = juce::File (started["log"].toString());
    scenarioFile = juce::File (started["scenario"].toString());
}

ServiceStub::~ServiceStub()
{
    if (process.isRunning())
    {
        process.kill();
        process.waitForProcessToFinish (5000);
    }
}

std::vector<std::string> ServiceStub::connectTo() const
{
    std::vector<std::string> entries;
    for (const auto& host : hostNames)
        entries.push_back ((host + ":443:127.0.0.1:" + juce::String (portNumber)).toStdString());
    return entries;
}

void ServiceStub::setRoutes (const std::map<juce::String, Route>& routes)
{
    auto* table = new juce::DynamicObject();
    juce::var defaultRoute;
    for (const auto& [key, route] : routes)
    {
        // The "default" key goes to the top level of the scenario, not into the routes table.
        if (key == "default")
            defaultRoute = toVar (route);
        else
            table->setProperty (key, toVar (route));
    }

    auto* scenario = new juce::DynamicObject();
    scenario->setProperty ("routes", juce::var (table));
    // Each call writes a serial one higher than the last, starting at 1.
    scenario->setProperty ("serial", ++scenarioSerial);
    if (! defaultRoute.isVoid())
        scenario->setProperty ("default", defaultRoute);

    // Replace the file in one step so the stub never reads half of it.
    const auto pending = scenarioFile.getSiblingFile ("scenario.pending");
    pending.replaceWithText (juce::JSON::toString (juce::var (scenario), true));
    pending.moveFileTo (scenarioFile);
}

void ServiceStub::release (const juce::String& name)
{
    // A release is an empty marker file named released-<name> beside the scenario file; this code
    // never deletes it.
    scenarioFile.getSiblingFile ("released-" + name).create();
}

std::vector<juce::var> ServiceStub::events() const
{
    std::vector<juce::var> result;
    juce::StringArray lines;
    // The whole log is read again on every call, so each call costs more as events pile up.
    lines.addLines (logFile.loadFileAsString());
    for (const auto& line : lines)
    {
        // A line still being written has no newline yet and fails to parse; it shows up next time.
        juce::var event;
        if (line.isNotEmpty() && juce::JSON::parse (line, event).wasOk() && event.isObject())
            result.push_back (event);
    }
    return result;
}

std::vector<juce::var> ServiceStub::requests() const
{
    std::vector<juce::var> result;
    for (const auto& event : events())
        if (event["event"].toString() == "request")
            result.push_back (event);
    return result;
}

bool ServiceStub::waitFor (const std::function<bool (const std::vector<juce::var>&)>& condition, int timeoutMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    for (;;)
    {
        // The condition is tested before the deadline is checked, so a timeout of zero still tests
        // it once; between tries the loop sleeps for 10 ms.
        if (condition (events()))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
}

juce::MemoryBlock ServiceStub::bodyOf (const juce::var& request)
{
    juce::MemoryOutputStream decoded;
    // A request without bodyBase64 gives an empty string and therefore an empty block.
    juce::Base64::convertFromBase64 (decoded, request["bodyBase64"].toString());
    return decoded.getMemoryBlock();
}

juce::String ServiceStub::headerOf (const juce::var& request, const juce::String& name, bool* present)
{
    // The flag is cleared first so that it stays false whenever no header matches.
    if (present != nullptr)
        *present = false;

    if (const auto* headers = request["headers"].getArray())
    {
        for (const auto& pair : *headers)
        {
            // Headers are [name, value] pairs, and the first pair with a matching name wins, so a
            // repeated header gives its first value.
            if (pair[0].toString().equalsIgnoreCase (name))
            {
                if (present != nullptr)
                    *present = true;
                return pair[1].toString();
            }
        }
    }
    return {};
}

// Counts events whose "event" field equals kind exactly; for the same events, count (events,
// "request") equals requests().size().
int ServiceStub::count (const std::vector<juce::var>& events, const juce::String& kind)
{
    int n = 0;
    for (const auto& event : events)
        if (event["event"].toString() == kind)
            ++n;
    return n;
}

} // namespace korvane::test
