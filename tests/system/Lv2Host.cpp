// A small LV2 host of our own (lilv and the LV2 C API, no framework): it loads the built bundle,
// runs the plug-in block by block, and reads what the plug-in tells its host on its output port:
// the patch:Set messages with which a host learns the parameters' values, as a host that shows
// them (generic controls, automation lanes) does.
//
// The bundle's directory comes in LV2_PATH.

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr const char* pluginUri = "https://vornelo.example/plugins/vornelo";
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int parameterCount = 55;

std::string parameterUri (const char* iri) { return std::string (pluginUri) + ":" + iri; }

/** The host's URI map: every URI gets the next number. */
struct UriMap
{
    std::vector<std::string> uris;
    LV2_URID_Map map { this, [] (LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UriMap*> (handle)->idOf (uri); } };
    LV2_URID_Unmap unmap { this, [] (LV2_URID_Unmap_Handle handle, LV2_URID id) { return static_cast<UriMap*> (handle)->uriOf (id); } };

    LV2_URID idOf (const char* uri)
    {
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return (LV2_URID) i + 1;

        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    const char* uriOf (LV2_URID id) const { return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr; }
};

/** The world with the bundle loaded, the features the plug-in requires, and the URIs in use. */
struct Host
{
    Host()
    {
        lilv_world_load_all (world);
        auto* uri = lilv_new_uri (world, pluginUri);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
    }

    ~Host() { lilv_world_free (world); }

    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    UriMap uris;

    const LV2_URID atomFloat = uris.idOf (LV2_ATOM__Float), atomInt = uris.idOf (LV2_ATOM__Int), atomObject = uris.idOf (LV2_ATOM__Object),
                   atomSequence = uris.idOf (LV2_ATOM__Sequence), atomChunk = uris.idOf (LV2_ATOM__Chunk), atomUrid = uris.idOf (LV2_ATOM__URID),
                   patchSet = uris.idOf (LV2_PATCH__Set), patchGet = uris.idOf (LV2_PATCH__Get), patchProperty = uris.idOf (LV2_PATCH__property),
                   patchValue = uris.idOf (LV2_PATCH__value);

    int32_t maxBlock = blockSize, sequenceSize = 1 << 16;
    float sampleRate = (float) rate;
    std::array<LV2_Options_Option, 4> options {
        LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, uris.idOf (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt, &maxBlock },
        LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, uris.idOf (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), atomInt, &sequenceSize },
        LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, uris.idOf (LV2_PARAMETERS__sampleRate), sizeof (float), atomFloat, &sampleRate },
        LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr }
    };

    LV2_Feature mapFeature { LV2_URID__map, &uris.map }, unmapFeature { LV2_URID__unmap, &uris.unmap },
                optionsFeature { LV2_OPTIONS__options, options.data() }, boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[5] { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };
};

/** What one block's output port said: the parameters' values by property, as sent. */
struct Report
{
    std::map<std::string, float> values;
    int messages = 0;
};

/** One instance of the plug-in, its ports connected, run a block at a time. */
struct Instance
{
    explicit Instance (Host& h) : host (h)
    {
        instance = lilv_plugin_instantiate (host.plugin, rate, host.features);

        if (instance == nullptr)
            return;

        for (uint32_t port = 0; port < lilv_plugin_get_num_ports (host.plugin); ++port)
        {
            const auto* symbol = lilv_node_as_string (lilv_port_get_symbol (host.plugin, lilv_plugin_get_port_by_index (host.plugin, port)));
            const std::string name (symbol);

            if (name == "audio_out_1" || name == "audio_out_2")
                lilv_instance_connect_port (instance, port, audio[name == "audio_out_1" ? 0 : 1].data());
            else if (name == "in")
                lilv_instance_connect_port (instance, port, input.data());
            else if (name == "out")
                lilv_instance_connect_port (instance, port, output.data());
            else if (name == "latency")
                lilv_instance_connect_port (instance, port, &latency);
            else if (name == "freeWheeling")
                lilv_instance_connect_port (instance, port, &freeWheeling);
            else if (name == "enabled")
                lilv_instance_connect_port (instance, port, &enabled);
        }

        lilv_instance_activate (instance);
    }

    ~Instance()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    /** Runs a block with nothing, or with a patch:Get for `property` ("" for all), on the input. */
    Report run (const std::string* getProperty = nullptr)
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &host.uris.map);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (input.data()), input.size() * sizeof (uint64_t));
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);

        if (getProperty != nullptr)
        {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, host.patchGet);

            if (! getProperty->empty())
            {
                lv2_atom_forge_key (&forge, host.patchProperty);
                lv2_atom_forge_urid (&forge, host.uris.idOf (getProperty->c_str()));
            }

            lv2_atom_forge_pop (&forge, &object);
        }

        lv2_atom_forge_pop (&forge, &sequence);

        // The output port's capacity, as the host hands it over.
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (output.data());
        out->atom.type = host.atomChunk;
        out->atom.size = (uint32_t) (output.size() * sizeof (uint64_t) - sizeof (LV2_Atom));

        lilv_instance_run (instance, blockSize);

        Report report;

        if (out->atom.type != host.atomSequence)
            return report;

        LV2_ATOM_SEQUENCE_FOREACH (out, event)
        {
            if (event->body.type != host.atomObject)
                continue;

            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

            if (object->body.otype != host.patchSet)
                continue;

            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (object, host.patchProperty, &property, host.patchValue, &value, 0);

            if (property == nullptr || property->type != host.atomUrid || value == nullptr || value->type != host.atomFloat)
                continue;

            const auto* uri = host.uris.uriOf (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
            report.values[uri != nullptr ? uri : ""] = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
            ++report.messages;
        }

        return report;
    }

    Host& host;
    LilvInstance* instance = nullptr;
    std::array<std::vector<float>, 2> audio { std::vector<float> (blockSize), std::vector<float> (blockSize) };
    std::vector<uint64_t> input = std::vector<uint64_t> (4096), output = std::vector<uint64_t> (8192);
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
};

/** A state of an instance as the host saves it (the plug-in's state interface). */
LilvState* saveState (Host& host, Instance& instance)
{
    return lilv_state_new_from_instance (host.plugin, instance.instance, &host.uris.map, nullptr, nullptr, nullptr, nullptr,
                                         [] (const char*, void*, uint32_t*, uint32_t*) -> const void* { return nullptr; },
                                         nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, host.features);
}
} // namespace

class Lv2Host : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (host.plugin, nullptr) << "the bundle is not in LV2_PATH";
    }

    Host host;
};

// A new instance tells its host every parameter's value with its first block, "Filter Frequency"
// at 20000 Hz among them; a block after that, where nothing changed, tells nothing.
TEST_F (Lv2Host, ANewInstanceReportsEveryValue)
{
    Instance instance (host);
    ASSERT_NE (instance.instance, nullptr);

    const auto first = instance.run();
    EXPECT_EQ ((int) first.values.size(), parameterCount);
    ASSERT_TRUE (first.values.count (parameterUri ("Filter_20Frequency")));
    EXPECT_EQ (first.values.at (parameterUri ("Filter_20Frequency")), 20000.0f);
    EXPECT_EQ (first.values.at (parameterUri ("Gain")), -24.0f);

    EXPECT_EQ (instance.run().messages, 0);
}

// A patch:Get for one property is answered with that property's value alone; without a property,
// with every value.
TEST_F (Lv2Host, PatchGetIsAnswered)
{
    Instance instance (host);
    ASSERT_NE (instance.instance, nullptr);
    instance.run();

    const auto gain = parameterUri ("Gain");
    const auto one = instance.run (&gain);
    EXPECT_EQ (one.messages, 1);
    ASSERT_TRUE (one.values.count (gain));
    EXPECT_EQ (one.values.at (gain), -24.0f);

    const std::string everything;
    EXPECT_EQ ((int) instance.run (&everything).values.size(), parameterCount);

    // A property that is no parameter: nothing.
    const auto unknown = parameterUri ("NoSuchParameter");
    EXPECT_EQ (instance.run (&unknown).messages, 0);
}

// A restored state tells the host its own values: a state saved with "Filter Frequency" at
// 1234 Hz, restored into a running instance, reports 1234 with the next block, and the rest too.
TEST_F (Lv2Host, ARestoredStateReportsItsOwnValues)
{
    Instance source (host);
    ASSERT_NE (source.instance, nullptr);
    source.run();

    // The host moves the parameter as a host does, with a patch:Set.
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &host.uris.map);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (source.input.data()), source.input.size() * sizeof (uint64_t));
        LV2_Atom_Forge_Frame sequence, object;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, host.patchSet);
        lv2_atom_forge_key (&forge, host.patchProperty);
        lv2_atom_forge_urid (&forge, host.uris.idOf (parameterUri ("Filter_20Frequency").c_str()));
        lv2_atom_forge_key (&forge, host.patchValue);
        lv2_atom_forge_float (&forge, 1234.0f);
        lv2_atom_forge_pop (&forge, &object);
        lv2_atom_forge_pop (&forge, &sequence);

        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (source.output.data());
        out->atom.type = host.atomChunk;
        out->atom.size = (uint32_t) (source.output.size() * sizeof (uint64_t) - sizeof (LV2_Atom));
        lilv_instance_run (source.instance, blockSize);
    }

    auto* state = saveState (host, source);
    ASSERT_NE (state, nullptr);

    Instance restored (host);
    ASSERT_NE (restored.instance, nullptr);
    EXPECT_EQ (restored.run().values.at (parameterUri ("Filter_20Frequency")), 20000.0f);

    lilv_state_restore (state, restored.instance, nullptr, nullptr, 0, host.features);
    const auto report = restored.run();
    EXPECT_EQ ((int) report.values.size(), parameterCount);
    ASSERT_TRUE (report.values.count (parameterUri ("Filter_20Frequency")));
    EXPECT_FLOAT_EQ (report.values.at (parameterUri ("Filter_20Frequency")), 1234.0f);

    lilv_state_free (state);
}

// A factory preset (a program change) tells the host the preset's values, which are not all the
// defaults.
TEST_F (Lv2Host, AProgramChangeReportsThePresetsValues)
{
    Instance instance (host);
    ASSERT_NE (instance.instance, nullptr);
    const auto defaults = instance.run();

    auto* presetUri = lilv_new_uri (host.world, (std::string (pluginUri) + ":preset15").c_str());
    auto* preset = lilv_state_new_from_world (host.world, &host.uris.map, presetUri);
    lilv_node_free (presetUri);
    ASSERT_NE (preset, nullptr);

    lilv_state_restore (preset, instance.instance, nullptr, nullptr, 0, host.features);
    const auto report = instance.run();
    EXPECT_EQ ((int) report.values.size(), parameterCount);

    auto differing = 0;
    for (const auto& [property, value] : report.values)
        differing += defaults.values.count (property) && defaults.values.at (property) != value ? 1 : 0;

    EXPECT_GT (differing, 0) << "the preset reports the defaults";
    lilv_state_free (preset);
}
