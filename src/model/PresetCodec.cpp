/*
 * Converts one preset State to and from a document and accepts every preset schema from
 * Preset::oldestSchemaVersion to Preset::schemaVersion. Encoding always writes the newest schema
 * with every field, walking the float-parameter table for the continuous controls. Decoding runs
 * through decodeInto, which reads each field with strict kind checks, fills what older schemas
 * lacked with defaults or derived values and checks the result with Preset::valid. Voices of the
 * routing graph are presets decoded recursively, and MIDI bindings are checked against the voice
 * they address. Preset::decode and decodeForProduct write the caller's State only after the whole
 * document passed.
 */
#include "model/PresetCodec.h"

#include "model/InstanceGraph.h"
#include "model/JsonKinds.h"
#include "model/PresetEdition.h"

#include <cmath>
#include <limits>

namespace ombrel
{
namespace
{
const char* const notAPreset = "This file is not a valid preset; choose another preset file.";
const char* const otherEdition = "This preset belongs to a different Quillbeck instrument mode.";

// A document with more MIDI bindings than this is refused.
constexpr int maxBindings = 64;
// The largest value of the unsigned 32-bit device field.
constexpr juce::int64 maxDevice = 4294967295;

/** Number of entries of "order" and "enabled" (and, from schema 3, "present" and "lane") that a
    document of the given schema holds: the effect types that existed when it was written. */
int blockCount (int schema) noexcept
{
    // For example, a schema 9 document holds 32 entries, schemas 11 to 20 hold 35, and from schema
    // 21 every current type.
    if (schema <= 3)  return 8;
    if (schema <= 7)  return 9;
    if (schema == 8)  return 18;
    if (schema == 9)  return 32;
    if (schema == 10) return 34;
    if (schema <= 20) return 35;
    return effectTypeCount;
}

/** A JSON number as a float. Magnitudes beyond float become infinities, which the validity check
    refuses, instead of an out-of-range conversion. */
float toFloat (const juce::var& v) noexcept
{
    const auto d = static_cast<double> (v);

    // 1e39 becomes +infinity; NaN and infinities already in the input pass through unchanged.
    if (std::isfinite (d) && std::abs (d) > static_cast<double> (std::numeric_limits<float>::max()))
        return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();

    return static_cast<float> (d);
}

/** Rounds to the nearest integer, a half to the even neighbour. Values that are not finite or do
    not fit give 0: encode cannot fail, and such a State is invalid anyway. */
int roundHalfEven (float value) noexcept
{
    const auto d = static_cast<double> (value);

    // The bound stays below the int limit of about 2.147e9, so the cast below cannot overflow.
    if (! std::isfinite (d) || std::abs (d) > 2.0e9)
        return 0;

    auto lower = std::floor (d);
    auto diff = d - lower;
    // 2.5 gives 2 and 3.5 gives 4; -2.5 has lower -3, whose fmod is -1, so it gives -2.
    auto rounded = diff > 0.5 ? lower + 1.0 : diff < 0.5 ? lower : (std::fmod (lower, 2.0) == 0.0 ? lower : lower + 1.0);
    return static_cast<int> (rounded);
}

//==============================================================================
juce::var encodeBinding (const MidiBinding& binding)
{
    auto* object = new juce::DynamicObject();
    // The var owns the object from here on.
    juce::var result (object);
    object->setProperty ("target", binding.target);
    object->setProperty ("deviceName", binding.deviceName);
    // Written as a 64-bit integer so device ids above the int range survive; decode takes either
    // integer kind.
    object->setProperty ("device", static_cast<juce::int64> (binding.device));
    object->setProperty ("cc", binding.cc);
    object->setProperty ("channel", binding.channel);
    object->setProperty ("minimum", static_cast<double> (binding.minimum));
    object->setProperty ("maximum", static_cast<double> (binding.maximum));
    object->setProperty ("pickup", binding.pickup);
    object->setProperty ("inverted", binding.inverted);
    object->setProperty ("encoderMode", binding.encoderMode);
    object->setProperty ("instanceId", binding.instanceId);
    return result;
}

template <typename T, size_t N>
juce::var arrayOf (const std::array<T, N>& values)
{
    juce::Array<juce::var> list;
    // Each element keeps its kind: bool arrays become bools and int arrays ints, which is what
    // decodeInto demands back.
    list.ensureStorageAllocated (static_cast<int> (N));

    for (const auto& v : values)
        list.add (v);

    return list;
}

//==============================================================================
/** Strict reads of one preset object. Each answers false when the key is absent or holds another
    kind of value; the target is written only on success. */
class Fields
{
public:
    // Holds a reference only, so a Fields must not outlive the object it reads.
    explicit Fields (const juce::DynamicObject& o) : object (o) {}

    // An absent key gives a void var, which every kind check refuses.
    juce::var get (const char* key) const { return object.getProperty (juce::Identifier (key)); }

    bool readBool (const char* key, bool& out) const
    {
        auto v = get (key);
        if (! jsonKind::isBool (v))
            return false;
        out = static_cast<bool> (v);
        return true;
    }

    bool readInt (const char* key, int& out) const
    {
        auto v = get (key);
        if (! jsonKind::isInt (v))
            return false;
        out = jsonKind::toInt (v);
        return true;
    }

    bool readString (const char* key, juce::String& out) const
    {
        auto v = get (key);
        if (! jsonKind::isString (v))
            return false;
        out = v.toString();
        return true;
    }

    /** An array of exactly `size` elements. */
    const juce::Array<juce::var>* array (const char* key, int size) const
    {
        auto* list = get (key).getArray();
        // A list of the wrong length counts as missing.
        return list != nullptr && list->size() == size ? list : nullptr;
    }

private:
    const juce::DynamicObject& object;
};

// Fields may be written before a later one fails; the caller drops the binding in that case.
bool decodeBinding (const juce::var& value, MidiBinding& binding)
{
    auto* object = value.getDynamicObject();

    if (object == nullptr)
        return false;

    Fields fields (*object);

    if (! fields.readString ("target", binding.target) || ! fields.readString ("deviceName", binding.deviceName)
        || ! fields.readInt ("cc", binding.cc) || ! fields.readInt ("channel", binding.channel)
        || ! fields.readBool ("pickup", binding.pickup) || ! fields.readBool ("inverted", binding.inverted))
        return false;

    auto device = fields.get ("device");

    if (! (jsonKind::isInt (device) || jsonKind::isInt64 (device)))
        return false;

    const auto deviceValue = static_cast<juce::int64> (device);

    // Negative ids and ids above the 32-bit range are refused before the narrowing cast.
    if (deviceValue < 0 || deviceValue > maxDevice)
        return false;

    binding.device = static_cast<std::uint32_t> (deviceValue);

    for (auto [key, member] : { std::pair { "minimum", &MidiBinding::minimum }, std::pair { "maximum", &MidiBinding::maximum } })
    {
        auto v = fields.get (key);

        // The limits may be written as integers or doubles; both are taken through toFloat.
        if (! (jsonKind::isDouble (v) || jsonKind::isInt (v)))
            return false;

        binding.*member = toFloat (v);
    }

    for (auto [key, member] : { std::pair { "instanceId", &MidiBinding::instanceId }, std::pair { "encoderMode", &MidiBinding::encoderMode } })
    {
        auto v = fields.get (key);

        // These two keys are optional and default to 0, but when present they must be integers.
        if (v.isVoid())
            binding.*member = 0;
        else if (! fields.readInt (key, binding.*member))
            return false;
    }

    return true;
}

bool isEmptyArray (const juce::var& v)
{
    // An absent key is not an array, so it answers false.
    auto* list = v.getArray();
    return list != nullptr && list->isEmpty();
}

/** The decoding steps proper; answers false at the first fault. `out` is a fresh default State. */
bool decodeInto (const juce::var& value, State& out)
{
    auto* object = value.getDynamicObject();

    if (object == nullptr)
        return false;

    Fields doc (*object);
    int s = 0;

    // Schemas older or newer than this code knows are refused outright.
    if (! doc.readInt ("schemaVersion", s) || s < Preset::oldestSchemaVersion || s > Preset::schemaVersion)
        return false;

    // Only the kind is checked here; the name is copied once the product is known.
    if (! jsonKind::isString (doc.get ("name")))
        return false;

    // Before schema 10 the amplifier had four models and the cabinet three.
    if (s <= 9)
    {
        auto amp = doc.get ("ampMode");
        auto cab = doc.get ("cabMode");

        // Non-integer values are left to the strict ampMode and cabMode reads further down.
        if ((jsonKind::isInt (amp) && jsonKind::toInt (amp) > 3) || (jsonKind::isInt (cab) && jsonKind::toInt (cab) > 2))
            return false;
    }

    const int n = blockCount (s);
    // Both lists must hold exactly the schema's block count: a schema 9 document with 34 entries
    // fails.
    const auto* order = doc.array ("order", n);
    const auto* enabled = doc.array ("enabled", n);

    if (order == nullptr || enabled == nullptr)
        return false;

    // Fields a schema does not hold keep State's defaults.
    State st;

    if (s >= 21 && ! doc.readInt ("acousticSimMode", st.acousticSimMode))
        return false;

    if (s >= 20 && ! doc.readBool ("synthHarmonicsActive", st.synthHarmonicsActive))
        return false;

    // Documents from before schema 20 always decode with the harmonics off.
    if (s < 20)
        st.synthHarmonicsActive = false;

    if (s >= 19 && (! doc.readInt ("namCalibrated", st.namCalibrated) || ! doc.readInt ("namZododCalibrated", st.namZododCalibrated)))
        return false;

    if (s >= 17
        && (! doc.readBool ("guitarGlobal", st.guitarGlobal) || ! doc.readBool ("inputGlobal", st.inputGlobal)
            || ! doc.readBool ("outputGlobal", st.outputGlobal) || ! doc.readString ("guitarReferenceJson", st.guitarReferenceJson)))
        return false;

    if (s >= 13)
    {
        juce::String id;

        // From schema 13 the product must name a known edition id.
        if (! doc.readString ("product", id) || ! productFromId (id.toStdString(), st.product))
            return false;
    }
    else
    {
        // Older guitar-only presets named the product after the application.
        auto product = doc.get ("product");

        // The key may be absent or one of the two legacy texts; any such document is guitar.
        if (! product.isVoid() && ! (product.isString() && (product.toString() == "Ombrel" || product.toString() == "guitar")))
            return false;

        st.product = ProductFlavor::guitar;
    }

    st.name = doc.get ("name").toString();

    if (s >= 12)
    {
        if (! doc.readBool ("inputEqLowCutEnabled", st.inputEqLowCutEnabled) || ! doc.readBool ("inputEqHighCutEnabled", st.inputEqHighCutEnabled)
            || ! doc.readBool ("assistLowCutEnabled", st.assistLowCutEnabled) || ! doc.readBool ("assistHighCutEnabled", st.assistHighCutEnabled))
            return false;
    }
    else
    {
        // The Tone Assist bands sat an octave and more higher before schema 12.
        st.assistFreq1 = 100.0f;
        st.assistFreq2 = 250.0f;
        st.assistFreq3 = 630.0f;
        st.assistFreq4 = 1600.0f;
        st.assistFreq5 = 4000.0f;
        st.assistFreq6 = 8000.0f;
    }

    if (s >= 10)
    {
        if (! doc.readInt ("distMode", st.distMode) || ! doc.readInt ("powerAmpMode", st.powerAmpMode)
            || ! doc.readString ("namZododPath", st.namZododPath))
            return false;

        // Before schema 19 only distMode 0 and 1 existed.
        if (s <= 18 && st.distMode > 1)
            return false;
    }

    if (s >= 8)
    {
        if (! doc.readString ("genre", st.genre))
            return false;

        auto* tags = doc.get ("tags").getArray();

        if (tags == nullptr)
            return false;

        // Every tag must be a string; one number in the list rejects the preset.
        for (const auto& tag : *tags)
        {
            if (! jsonKind::isString (tag))
                return false;

            st.tags.add (tag.toString());
        }

        if (! doc.readInt ("wahMode", st.wahMode) || ! doc.readInt ("volumeCurve", st.volumeCurve))
            return false;
    }

    if (s >= 6 && ! doc.readBool ("splitOutputs", st.splitOutputs))
        return false;

    if (s >= 3)
    {
        // From schema 3 these lists hold the same count as order and enabled.
        const auto* present = doc.array ("present", n);
        const auto* lane = doc.array ("lane", n);

        if (present == nullptr || lane == nullptr || ! doc.readBool ("parallel", st.parallel)
            || ! doc.readInt ("routeA", st.routeA) || ! doc.readInt ("routeB", st.routeB))
            return false;

        for (int i = 0; i < n; ++i)
        {
            const auto& p = present->getReference (i);
            const auto& l = lane->getReference (i);

            if (! jsonKind::isBool (p) || ! jsonKind::isInt (l))
                return false;

            st.present[(size_t) i] = static_cast<bool> (p);
            st.lane[(size_t) i] = jsonKind::toInt (l);
        }
    }

    for (int i = 0; i < n; ++i)
    {
        const auto& o = order->getReference (i);
        const auto& e = enabled->getReference (i);

        if (! jsonKind::isInt (o) || ! jsonKind::isBool (e))
            return false;

        st.order[(size_t) i] = jsonKind::toInt (o);
        st.enabled[(size_t) i] = static_cast<bool> (e);
    }

    // Types added after the document was written go to the end of the chain, absent.
    for (int i = n; i < effectTypeCount; ++i)
    {
        // Each later type sits at its own index: a schema 9 document places types 32 and up at
        // positions 32 and up, absent.
        st.order[(size_t) i] = i;
        st.present[(size_t) i] = false;
        st.lane[(size_t) i] = 0;
    }

    for (const auto& row : Preset::floatParameters())
    {
        const juce::String key (row.key);

        // Rows newer than the document, and the listed keys in the named older schemas, are
        // skipped and keep State's default.
        if (row.schema > s
            || (s <= 4 && (key == "output1Db" || key == "output2Db"))
            || (s <= 3 && key.startsWith ("eq"))
            || (s == 2 && (key == "branchALevel" || key == "branchBLevel")))
            continue;

        auto v = doc.get (row.key);

        // Any number kind is accepted for a row, an integer as well as a double.
        if (! jsonKind::isNumber (v))
            return false;

        st.*(row.member) = toFloat (v);
    }

    // eqMode is read only from schema 4; the other reads are required in every schema.
    if (! doc.readInt ("ampMode", st.ampMode) || ! doc.readInt ("cabMode", st.cabMode)
        || ! doc.readInt ("delayMode", st.delayMode) || ! doc.readInt ("delayDivision", st.delayDivision)
        || ! doc.readInt ("reverbMode", st.reverbMode) || (s >= 4 && ! doc.readInt ("eqMode", st.eqMode))
        || ! doc.readBool ("delaySync", st.delaySync) || ! doc.readString ("namPath", st.namPath)
        || ! doc.readString ("irPath", st.irPath))
        return false;

    if (s >= 5 && (! doc.readBool ("output1Muted", st.output1Muted) || ! doc.readBool ("output2Muted", st.output2Muted)))
        return false;

    if (s >= 7)
    {
        if (! doc.readBool ("outputsLinked", st.outputsLinked))
            return false;
    }
    else
    {
        // Before the link existed, outputs that matched behaved as linked.
        st.outputsLinked = st.output1Muted == st.output2Muted && st.output1Db == st.output2Db;
    }

    // The rig is checked before the bindings and voices are read, so a bad core fails before any
    // recursion.
    if (! Preset::valid (st))
        return false;

    if (s >= 14)
    {
        auto* bindings = doc.get ("midiBindings").getArray();

        // An absent list fails like a list of more than 64 bindings.
        if (bindings == nullptr || bindings->size() > maxBindings)
            return false;

        for (const auto& element : *bindings)
        {
            MidiBinding binding;

            if (! decodeBinding (element, binding))
                return false;

            st.midiBindings.push_back (std::move (binding));
        }
    }

    if (s >= 16)
    {
        auto* voices = doc.get ("voices").getArray();

        // The voice count is capped at InstanceGraph::maxVoices before any voice is decoded.
        if (! doc.readBool ("instanceRouting", st.instanceRouting) || ! doc.readInt ("instanceEffect", st.instanceEffect)
            || voices == nullptr || voices->size() > InstanceGraph::maxVoices
            || ! InstanceGraph::decode (doc.get ("routing"), st.routing, 0))
            return false;

        for (const auto& element : *voices)
        {
            // A voice is one flat block: never a graph of its own, whatever its schema.
            auto nestedRouting = element["instanceRouting"];

            // A voice must carry both keys as empty arrays and must not turn instance routing on.
            if ((nestedRouting.isBool() && static_cast<bool> (nestedRouting))
                || ! isEmptyArray (element["voices"]) || ! isEmptyArray (element["routing"]))
                return false;

            State voice;

            // Each voice is a full preset of any supported schema, decoded by the same rules.
            if (Preset::decode (element, voice).failed())
                return false;

            st.voices.push_back (std::move (voice));
        }
    }

    // Again, now with the bindings and the voices.
    if (! Preset::valid (st))
        return false;

    // A binding with id 0 changes the State itself; any other id must name a voice whose effect
    // owns the target key.
    for (const auto& binding : st.midiBindings)
    {
        if (binding.instanceId == 0)
            continue;

        auto* destination = midiDestination (st, binding.instanceId);

        if (destination == nullptr || ! effectOwnsParameter (destination->instanceEffect, binding.target))
            return false;
    }

    // Rounded after the checks, a half away from zero: 99.5 becomes 100.
    st.bpm = std::round (st.bpm);
    out = std::move (st);
    return true;
}
} // namespace

//==============================================================================
bool productFromId (std::string_view id, ProductFlavor& flavor)
{
    // A linear search; `flavor` is untouched when no identity matches.
    for (const auto& identity : productIdentities)
    {
        if (identity.id == id)
        {
            flavor = identity.flavor;
            return true;
        }
    }

    return false;
}

juce::var Preset::encode (const State& state)
{
    auto* o = new juce::DynamicObject();
    juce::var result (o);

    // Always the newest schema, whatever schema the State was read from.
    o->setProperty ("schemaVersion", schemaVersion);
    o->setProperty ("instanceRouting", state.instanceRouting);
    o->setProperty ("instanceEffect", state.instanceEffect);
    o->setProperty ("routing", InstanceGraph::encode (state.routing));

    juce::Array<juce::var> voices;
    for (const auto& voice : state.voices)
        voices.add (encode (voice));
    o->setProperty ("voices", voices);

    juce::Array<juce::var> bindings;
    for (const auto& binding : state.midiBindings)
        bindings.add (encodeBinding (binding));
    o->setProperty ("midiBindings", bindings);

    o->setProperty ("guitarGlobal", state.guitarGlobal);
    o->setProperty ("inputGlobal", state.inputGlobal);
    o->setProperty ("outputGlobal", state.outputGlobal);
    o->setProperty ("guitarReferenceJson", state.guitarReferenceJson);
    o->setProperty ("outputsLinked", state.outputsLinked);
    o->setProperty ("output1Muted", state.output1Muted);
    o->setProperty ("output2Muted", state.output2Muted);
    o->setProperty ("inputEqLowCutEnabled", state.inputEqLowCutEnabled);
    o->setProperty ("inputEqHighCutEnabled", state.inputEqHighCutEnabled);
    o->setProperty ("assistLowCutEnabled", state.assistLowCutEnabled);
    o->setProperty ("assistHighCutEnabled", state.assistHighCutEnabled);
    o->setProperty ("synthHarmonicsActive", state.synthHarmonicsActive);
    o->setProperty ("product", juce::String (productIdentity (state.product).id.data(), productIdentity (state.product).id.size()));
    o->setProperty ("name", state.name);
    o->setProperty ("genre", state.genre);

    juce::Array<juce::var> tags;
    for (const auto& tag : state.tags)
        tags.add (tag);
    o->setProperty ("tags", tags);

    o->setProperty ("parallel", state.parallel);
    o->setProperty ("splitOutputs", state.splitOutputs);
    o->setProperty ("present", arrayOf (state.present));
    o->setProperty ("lane", arrayOf (state.lane));
    o->setProperty ("routeA", state.routeA);
    o->setProperty ("routeB", state.routeB);
    o->setProperty ("order", arrayOf (state.order));
    o->setProperty ("enabled", arrayOf (state.enabled));

    for (const auto& row : floatParameters())
    {
        const auto value = state.*(row.member);

        // bpm is written as an integer, a half to the even neighbour, so 120.5 becomes 120; every
        // other row as a double.
        if (row.member == &State::bpm)
            o->setProperty (row.key, roundHalfEven (value));
        else
            o->setProperty (row.key, static_cast<double> (value));
    }

    o->setProperty ("ampMode", state.ampMode);
    o->setProperty ("distMode", state.distMode);
    o->setProperty ("namCalibrated", state.namCalibrated);
    o->setProperty ("namZododCalibrated", state.namZododCalibrated);
    o->setProperty ("powerAmpMode", state.powerAmpMode);
    o->setProperty ("acousticSimMode", state.acousticSimMode);
    o->setProperty ("namZododPath", state.namZododPath);
    o->setProperty ("cabMode", state.cabMode);
    o->setProperty ("delayMode", state.delayMode);
    o->setProperty ("delayDivision", state.delayDivision);
    o->setProperty ("delaySync", state.delaySync);
    o->setProperty ("reverbMode", state.reverbMode);
    o->setProperty ("eqMode", state.eqMode);
    o->setProperty ("wahMode", state.wahMode);
    o->setProperty ("volumeCurve", state.volumeCurve);
    o->setProperty ("namPath", state.namPath);
    o->setProperty ("irPath", state.irPath);
    return result;
}

// A fresh State is filled, so the caller's State changes only on success, and every fault gives
// the same message.
juce::Result Preset::decode (const juce::var& value, State& state)
{
    State decoded;

    if (! decodeInto (value, decoded))
        return juce::Result::fail (notAPreset);

    state = std::move (decoded);
    return juce::Result::ok();
}

juce::Result presetEdition::adopt (State& decoded, State& state, ProductFlavor flavor)
{
    // Editions outside 0 to 2, and any preset of another edition, are refused; `state` is then
    // untouched.
    if (flavor < 0 || flavor > 2 || decoded.product != flavor)
        return juce::Result::fail (otherEdition);

    state = std::move (decoded);
    return juce::Result::ok();
}

juce::Result Preset::decodeForProduct (const juce::var& value, State& state, ProductFlavor flavor)
{
    State decoded;
    // Both steps work on a local State, so the caller's State is untouched when either fails.
    auto result = decode (value, decoded);

    if (result.failed())
        return result;

    return presetEdition::adopt (decoded, state, flavor);
}

} // namespace ombrel
