// Tune's host-facing set-up, controller and state calls, driven directly through the SDK
// interfaces.
#include "component/tune.h"

#include "component/param_catalogue.h"
#include "component/param_text.h"
#include "host/component_handler.h"
#include "tests/component/tune_harness.h"

#include "public.sdk/source/common/memorystream.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace kv {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using test::makeTune;

// Checks result codes and visible effects on Tune objects built fresh inside the tests, so no test
// depends on what another left behind. makeTune() hands back an initialized effect,
// makeTune(false) one that has not been initialized yet, and test::start takes it on to running at
// a given rate. Many refusals are checked twice: by the result code, and by the earlier value,
// struct or arrangement still being there. Expected normalized values often come from toNormalized
// and so follow the catalogue's ranges, while literal numbers pin a range or a text directly.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::u16string toU16(const TChar* text) { return std::u16string(reinterpret_cast<const char16_t*>(text)); }

// Asks for the text a host would display and narrows it one UTF-16 unit at a time, so it suits
// ASCII texts only. The buffer starts zeroed, so a call that writes nothing yields an empty string
// besides the failed expectation.
std::string hostText(Tune& tune, int id, double normalized) {
    String128 text{};
    EXPECT_EQ(tune.getParamStringByValue(static_cast<ParamID>(id), normalized, text), kResultOk);
    std::string out;
    for (const TChar* p = text; *p; ++p) out += static_cast<char>(*p);
    return out;
}

TEST(TuneController, HostTextsCarryNoUnit) {
    auto tune = makeTune();
    // The unit goes to the host separately, through ParameterInfo::units, so the text here is "40"
    // and not "40 ms".
    EXPECT_EQ(hostText(*tune, kRetune, 0.2), "40");
    EXPECT_EQ(hostText(*tune, kTranspose, 0.5), "+0");
    EXPECT_EQ(hostText(*tune, kReference, toNormalized(kReference, 440.0)), "440.0");
    EXPECT_EQ(hostText(*tune, kBitDepth, 1.0), "Off");
    // Note 61 reads "C#4", which puts middle C, note 60, at C4.
    EXPECT_EQ(hostText(*tune, stepNoteId(1), toNormalized(stepNoteId(1), 61.0)), "C#4");
    EXPECT_EQ(hostText(*tune, kScale, toNormalized(kScale, 6.0)), "Minor Pentatonic");
}

TEST(TuneController, HostTextRefusesBadIdsAndNonFiniteValues) {
    auto tune = makeTune();
    String128 text{};
    EXPECT_EQ(tune->getParamStringByValue(kParamCount, 0.5, text), kInvalidArgument);
    // The id is valid in this call and the next, so the refusal comes from the value alone.
    // Infinity is refused rather than clamped to an end of the range.
    EXPECT_EQ(tune->getParamStringByValue(kRetune, kNaN, text), kInvalidArgument);
    EXPECT_EQ(tune->getParamStringByValue(kRetune, kInf, text), kInvalidArgument);
}

// One typed text and its outcome. For a refused text, normalized holds -1.0, the value the output
// variable had before the call.
struct ParseCase {
    int id;
    const char16_t* text;
    tresult result;
    double normalized;
};

TEST(TuneController, ParsesTypedValues) {
    // Words match in either case, and a typed unit is accepted although the displayed text has
    // none. A list parameter such as kGate also takes its plain number. An unreadable text gives
    // kResultFalse, while an unknown id gives kInvalidArgument.
    const ParseCase cases[] = {
        {kBitDepth, u"off", kResultOk, 1.0},
        {voiceLevelId(3), u"MUTE", kResultOk, 0.0},
        {stepNoteId(1), u"c#4", kResultOk, toNormalized(stepNoteId(1), 61.0)},
        {kScale, u"minor pentatonic", kResultOk, toNormalized(kScale, 6.0)},
        {kOutput, u"12 dB", kResultOk, toNormalized(kOutput, 12.0)},
        {kGate, u"2", kResultOk, toNormalized(kGate, 2.0)},
        {kOutput, u"loud", kResultFalse, -1.0},
        {kParamCount, u"1", kInvalidArgument, -1.0},
    };
    auto tune = makeTune();
    for (const ParseCase& c : cases) {
        // The SDK call takes a non-const TChar*, so each case hands over a writable copy of its
        // literal.
        std::u16string text = c.text;
        // Set again for each case: -1.0 lies outside 0..1, so a refused parse that still wrote a
        // result would show up below.
        ParamValue value = -1.0;
        EXPECT_EQ(tune->getParamValueByString(static_cast<ParamID>(c.id), reinterpret_cast<TChar*>(text.data()), value),
                  c.result)
            << "id " << c.id;
        EXPECT_DOUBLE_EQ(value, c.normalized) << "id " << c.id;
    }
    ParamValue value = 0.0;
    EXPECT_EQ(tune->getParamValueByString(kRetune, nullptr, value), kInvalidArgument);
}

TEST(TuneController, ConvertsBetweenNormalizedAndPlain) {
    auto tune = makeTune();
    EXPECT_EQ(tune->normalizedParamToPlain(stepNoteId(1), 0.5), 54.0);
    // Out-of-range input is clamped before conversion: 1.7 counts as 1.0, the top of the transpose
    // range, +12.
    EXPECT_EQ(tune->normalizedParamToPlain(kTranspose, 1.7), 12.0);
    // These conversions return a plain number and have no result code to refuse with, so NaN and
    // an unknown id both come back as 0.0.
    EXPECT_EQ(tune->normalizedParamToPlain(kRetune, kNaN), 0.0);
    EXPECT_EQ(tune->normalizedParamToPlain(kParamCount, 0.5), 0.0);
    EXPECT_DOUBLE_EQ(tune->plainParamToNormalized(kRetune, 40.0), 0.2);
    EXPECT_EQ(tune->plainParamToNormalized(kParamCount, 1.0), 0.0);
}

TEST(TuneController, SetParamNormalizedQuantizesAndRefusesBadInput) {
    auto tune = makeTune();
    // The range is -12..+12 in 24 steps, so 0.52 means 0.52 * 24 - 12 = 0.48. That rounds to 0,
    // which is stored as 0.5.
    EXPECT_EQ(tune->setParamNormalized(kTranspose, 0.52), kResultOk);
    EXPECT_EQ(tune->getParamNormalized(kTranspose), 0.5) << "plain 0.48 rounds to 0";
    // The SDK's parameter object must hold the same quantized number as the live value, or the two
    // would answer differently for one parameter.
    EXPECT_EQ(tune->getParameterObject(kTranspose)->getNormalized(), 0.5);
    EXPECT_EQ(tune->setParamNormalized(kRetune, 0.123), kResultOk);
    EXPECT_NEAR(tune->getParamNormalized(kRetune), 0.123, 1e-15) << "continuous values are kept";

    // The three refused calls that follow must leave this value alone. It is compared exactly,
    // since nothing should have rewritten it.
    const double before = tune->getParamNormalized(kMix);
    EXPECT_EQ(tune->setParamNormalized(kParamCount, 0.5), kInvalidArgument);
    EXPECT_EQ(tune->setParamNormalized(kMix, kNaN), kInvalidArgument);
    EXPECT_EQ(tune->setParamNormalized(kMix, -kInf), kInvalidArgument);
    EXPECT_EQ(tune->getParamNormalized(kMix), before);
    EXPECT_EQ(tune->getParamNormalized(kParamCount), 0.0);
}

TEST(TuneController, LiveValuesWorkBeforeInitialize) {
    // Without initialize there are no registered parameters yet, so reads and writes must work
    // from storage that does not need the parameter objects.
    auto tune = makeTune(false);
    EXPECT_EQ(tune->getParamNormalized(kRetune), normalizedDefault(kRetune));
    EXPECT_EQ(tune->setParamNormalized(kTranspose, 1.0), kResultOk);
    EXPECT_EQ(tune->getParamNormalized(kTranspose), 1.0);
}

TEST(TuneController, RegistersEveryParameterFromTheCatalogue) {
    auto tune = makeTune();
    // An ASSERT, because the loop below asks for every index up to kParamCount.
    ASSERT_EQ(tune->getParameterCount(), kParamCount);
    for (int index = 0; index < kParamCount; ++index) {
        ParameterInfo info{};
        ASSERT_EQ(tune->getParameterInfo(index, info), kResultTrue);
        const int id = static_cast<int>(info.id);
        // Index and id are the same number, so the registration order must follow the ids.
        // Registering a parameter out of turn fails here.
        EXPECT_EQ(id, index);
        EXPECT_EQ(info.stepCount, paramSpec(id).stepCount) << id;
        EXPECT_EQ(info.defaultNormalizedValue, normalizedDefault(id)) << id;
        EXPECT_EQ(info.unitId, kRootUnitId);
        EXPECT_EQ(toU16(info.shortTitle), u"");
        const bool automatable = (info.flags & ParameterInfo::kCanAutomate) != 0;
        // kQuality is the one parameter a host may not automate; a change to it takes effect only
        // at the next activation.
        EXPECT_EQ(automatable, id != kQuality) << id;
        EXPECT_EQ((info.flags & ParameterInfo::kIsBypass) != 0, id == kBypass) << id;
        EXPECT_EQ((info.flags & ParameterInfo::kIsList) != 0, isListParam(id)) << id;
        // Masks the four flags together, so a single one of them set on any parameter makes the
        // result non-zero.
        EXPECT_EQ(info.flags & (ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden | ParameterInfo::kIsWrapAround |
                                ParameterInfo::kIsProgramChange),
                  0)
            << id;
    }
    ParameterInfo info{};
    tune->getParameterInfo(kCustomFirst, info);
    EXPECT_EQ(toU16(info.title), u"Custom C");
    tune->getParameterInfo(stepNoteId(17), info);
    EXPECT_EQ(toU16(info.title), u"Step note 17");
    tune->getParameterInfo(kRetune, info);
    EXPECT_EQ(toU16(info.units), u"ms");
    for (int id : {kKey, kScale, kVoice, kGate, kQuality, kSource, kStep}) EXPECT_TRUE(isListParam(id)) << id;
    // Having steps does not make a parameter a list: these two have a positive stepCount but must
    // not carry kIsList.
    for (int id : {kLfoShape, kLength}) {
        tune->getParameterInfo(id, info);
        EXPECT_GT(info.stepCount, 0);
        EXPECT_EQ(info.flags & ParameterInfo::kIsList, 0);
    }
}

// The SDK's container throws std::out_of_range for these indices; the host would end.
TEST(TuneController, ParameterInfoOutsideTheRegisteredOnesIsRefusedUntouched) {
    auto tune = makeTune(false);
    // Round 0 runs before initialize, round 1 while initialized and round 2 after terminate, so
    // the bounds are checked against an empty, a full and an emptied container.
    for (int round = 0; round < 3; ++round) {
        // kParamCount is the first index past the end. The two int32 limits catch a check that
        // does arithmetic on the index and overflows.
        for (int32 index : {-1, kParamCount, std::numeric_limits<int32>::min(), std::numeric_limits<int32>::max()}) {
            ParameterInfo info{};
            // A marker value: if it is still there after the call, the refused request did not
            // write to the caller's struct.
            info.id = 4242;
            EXPECT_EQ(tune->getParameterInfo(index, info), kResultFalse) << "round " << round << ", index " << index;
            EXPECT_EQ(info.id, 4242u);
        }
        ParameterInfo first{};
        // Index 0 is valid only in round 1, when the parameters are registered.
        EXPECT_EQ(tune->getParameterInfo(0, first), round == 1 ? kResultTrue : kResultFalse) << "round " << round;
        if (round == 0) tune->initialize(nullptr);
        if (round == 1) tune->terminate();
    }
}

TEST(TuneComponent, OffersTheFourBuses) {
    // kv::kOutput names a parameter; the output direction is spelled out.
    auto tune = makeTune();
    // The counts are asserted first, because the table below depends on these buses being there.
    ASSERT_EQ(tune->getBusCount(kAudio, kInput), 2);
    ASSERT_EQ(tune->getBusCount(kEvent, kInput), 1);
    ASSERT_EQ(tune->getBusCount(kAudio, Vst::kOutput), 1);
    EXPECT_EQ(tune->getBusCount(kEvent, Vst::kOutput), 0);

    struct Expected {
        MediaType type;
        BusDirection dir;
        int32 index;
        const char16_t* name;
        int32 channels;
        BusType busType;
        bool active;
    };
    // The side chain "Beat" is the only auxiliary bus and the only one not active by default, so a
    // host has to switch it on. For the event bus the channel count means 16 note channels, not
    // audio channels.
    const Expected buses[] = {
        {kAudio, kInput, 0, u"Vocal", 2, kMain, true},
        {kAudio, kInput, 1, u"Beat", 2, kAux, false},
        {kEvent, kInput, 0, u"Melody", 16, kMain, true},
        {kAudio, Vst::kOutput, 0, u"Output", 2, kMain, true},
    };
    for (const Expected& e : buses) {
        BusInfo info{};
        ASSERT_EQ(tune->getBusInfo(e.type, e.dir, e.index, info), kResultTrue);
        EXPECT_EQ(toU16(info.name), e.name);
        EXPECT_EQ(info.channelCount, e.channels);
        EXPECT_EQ(info.busType, e.busType);
        EXPECT_EQ((info.flags & BusInfo::kDefaultActive) != 0, e.active);
    }
    BusInfo info{};
    // With two audio inputs the valid indices are 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(tune->getBusInfo(kAudio, kInput, 2, info), kInvalidArgument);
    EXPECT_EQ(tune->getBusInfo(kAudio, kInput, -1, info), kInvalidArgument);
    EXPECT_EQ(tune->activateBus(kAudio, kInput, 1, true), kResultTrue);
    // No event output exists, so even index 0 is refused.
    EXPECT_EQ(tune->activateBus(kEvent, Vst::kOutput, 0, true), kInvalidArgument);
}

TEST(TuneComponent, InitializeAndTerminateTwiceAreHarmless) {
    auto tune = makeTune();
    // makeTune() has already initialized the effect, so this is the second call. It must report
    // success without adding the buses and parameters again: 2 audio inputs, not 4.
    EXPECT_EQ(tune->initialize(nullptr), kResultOk);
    EXPECT_EQ(tune->getBusCount(kAudio, kInput), 2);
    EXPECT_EQ(tune->getParameterCount(), kParamCount);
    EXPECT_EQ(tune->terminate(), kResultOk);
    EXPECT_EQ(tune->terminate(), kResultOk);
    // Terminate removes the buses and parameters, and the second call finds nothing left to
    // remove. The initialize below must then build the full set again.
    EXPECT_EQ(tune->getBusCount(kAudio, kInput), 0);
    EXPECT_EQ(tune->getParameterCount(), 0);
    EXPECT_EQ(tune->initialize(nullptr), kResultOk);
    EXPECT_EQ(tune->getBusCount(kAudio, Vst::kOutput), 1);
    EXPECT_EQ(tune->getParameterCount(), kParamCount);
}

// A host's proposed layout. In both lists the first entry is the main bus; a second input is the
// side chain.
struct ArrangementCase {
    std::vector<SpeakerArrangement> inputs;
    std::vector<SpeakerArrangement> outputs;
    bool accepted;
};

TEST(TuneComponent, AcceptsOnlyMatchingMonoOrStereoMainBuses) {
    // kv::kStereo names a parameter; spell the arrangements out.
    constexpr SpeakerArrangement kStereoArr = SpeakerArr::kStereo;
    constexpr SpeakerArrangement kMonoArr = SpeakerArr::kMono;
    constexpr SpeakerArrangement k51Arr = SpeakerArr::k51;
    constexpr SpeakerArrangement kEmptyArr = SpeakerArr::kEmpty;
    // The main input and output must be equal, and both mono or both stereo. The side chain may be
    // left out, empty, mono or stereo, and need not match the main bus: stereo with a mono side
    // chain passes. A third input, a second output or a missing main bus is refused.
    const ArrangementCase cases[] = {
        {{kStereoArr, kStereoArr}, {kStereoArr}, true},
        {{kMonoArr, kEmptyArr}, {kMonoArr}, true},
        {{kMonoArr}, {kMonoArr}, true},
        {{kStereoArr, kMonoArr}, {kStereoArr}, true},
        {{kStereoArr}, {kMonoArr}, false},
        {{k51Arr}, {k51Arr}, false},
        {{kStereoArr, k51Arr}, {kStereoArr}, false},
        {{kStereoArr, kStereoArr, kStereoArr}, {kStereoArr}, false},
        {{kStereoArr}, {}, false},
        {{}, {kStereoArr}, false},
        {{kStereoArr}, {kStereoArr, kStereoArr}, false},
    };
    for (const ArrangementCase& c : cases) {
        // A fresh effect for each case starts from stereo, which the check after a refusal relies
        // on.
        auto tune = makeTune();
        std::vector<SpeakerArrangement> in = c.inputs, out = c.outputs;
        // An empty list goes in as a null pointer with count 0, so the call must look at the
        // counts before reading any entry.
        const tresult result = tune->setBusArrangements(in.empty() ? nullptr : in.data(), static_cast<int32>(in.size()),
                                                        out.empty() ? nullptr : out.data(), static_cast<int32>(out.size()));
        EXPECT_EQ(result, c.accepted ? kResultTrue : kResultFalse) << in.size() << " in, " << out.size() << " out";
        SpeakerArrangement main = 0;
        ASSERT_EQ(tune->getBusArrangement(kInput, 0, main), kResultTrue);
        EXPECT_EQ(main, c.accepted ? c.inputs[0] : kStereoArr) << "a refusal leaves the previous arrangement";
        // Read back only if the case named a side chain; with one input there is no c.inputs[1] to
        // compare with.
        if (c.accepted && c.inputs.size() == 2) {
            SpeakerArrangement side = 0;
            tune->getBusArrangement(kInput, 1, side);
            EXPECT_EQ(side, c.inputs[1]);
        }
    }
    auto tune = makeTune();
    SpeakerArrangement stereo = kStereoArr;
    // The count promises one output but the pointer is null, so the pointer needs its own check
    // besides the count.
    EXPECT_EQ(tune->setBusArrangements(&stereo, 1, nullptr, 1), kResultFalse);
}

TEST(TuneComponent, RefusesSampleRatesAndSizesOutsideItsRange) {
    struct RateCase {
        double rate;
        int32 size;
        tresult result;
    };
    // Both ends of the range, 1000 and 2000000 Hz, are accepted, and 1 Hz beyond either is
    // refused. NaN needs care, since every ordered comparison with it is false. Sample size 2 is
    // neither kSample32 nor kSample64.
    const RateCase cases[] = {
        {999.0, kSample32, kResultFalse},     {1000.0, kSample32, kResultOk},     {2000000.0, kSample64, kResultOk},
        {2000001.0, kSample32, kResultFalse}, {kNaN, kSample32, kResultFalse},    {48000.0, 2, kResultFalse},
    };
    for (const RateCase& c : cases) {
        auto tune = makeTune();
        auto setup = test::processSetup(c.rate, c.size);
        EXPECT_EQ(tune->setupProcessing(setup), c.result) << c.rate << " Hz, size " << c.size;
        // A refused setup keeps the construction rate, 44100 Hz. The latency follows an accepted
        // one at once, without activation: 0.02 * 1000 = 20 samples at the lowest rate.
        EXPECT_EQ(tune->sampleRate(), c.result == kResultOk ? c.rate : 44100.0);
        EXPECT_EQ(tune->getLatencySamples(), c.result == kResultOk ? std::lround(0.02 * c.rate) : 882);
    }
    auto tune = makeTune();
    EXPECT_EQ(tune->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(tune->canProcessSampleSize(kSample64), kResultTrue);
    EXPECT_EQ(tune->canProcessSampleSize(2), kResultFalse);
}

TEST(TuneComponent, LatencyAndTailFollowQualityAndRate) {
    struct LatencyCase {
        double rate;
        Quality quality;
        uint32 latency;
    };
    // Live takes 10 ms and the other two 20 ms: at 48000 Hz that is 480 samples for Live and 960
    // for Ultra.
    const LatencyCase cases[] = {
        {44100.0, Quality::kStudio, 882}, {44100.0, Quality::kLive, 441}, {48000.0, Quality::kLive, 480},
        {48000.0, Quality::kUltra, 960},  {96000.0, Quality::kStudio, 1920},
    };
    for (const LatencyCase& c : cases) {
        auto tune = makeTune();
        // Quality has to be set before the start, because the engine is prepared with the value it
        // finds then.
        tune->setParamNormalized(kQuality, toNormalized(kQuality, static_cast<double>(c.quality)));
        test::start(*tune, c.rate);
        EXPECT_EQ(tune->getLatencySamples(), c.latency) << c.rate;
        // The tail is twelve latencies plus one sample: 882 * 12 + 1 = 10585.
        EXPECT_EQ(tune->getTailSamples(), c.latency * 12 + 1) << c.rate;
        EXPECT_EQ(tune->preparedQuality(), static_cast<int>(c.quality));
        EXPECT_EQ(tune->telemetry().activeQuality.load(), static_cast<int>(c.quality));
    }
    auto fresh = makeTune();
    EXPECT_EQ(fresh->getLatencySamples(), 882u) << "prepared at 44100 Hz in Studio on construction";
    EXPECT_EQ(fresh->getTailSamples(), 10585u);
}

TEST(TuneComponent, QualityChangeWaitsForTheNextActivation) {
    auto tune = makeTune();
    test::start(*tune, 48000.0);
    ASSERT_EQ(tune->getLatencySamples(), 960u);
    tune->setParamNormalized(kQuality, toNormalized(kQuality, static_cast<double>(Quality::kLive)));
    // The host still compensates for 960 samples here, so the reported latency must stay with the
    // prepared engine and not with the new parameter value.
    EXPECT_EQ(tune->getLatencySamples(), 960u);
    EXPECT_EQ(tune->preparedQuality(), static_cast<int>(Quality::kStudio));
    // Processing stops before deactivation, the order VST 3 hosts use. Activating again prepares
    // the engine with Live, 0.01 * 48000 = 480 samples.
    tune->setProcessing(false);
    tune->setActive(false);
    tune->setActive(true);
    EXPECT_EQ(tune->getLatencySamples(), 480u);
    EXPECT_EQ(tune->preparedQuality(), static_cast<int>(Quality::kLive));
}

// Queries one interface and gives the reference straight back, so the count is unchanged for the
// caller. The ASSERTs leave only this helper; the calling test goes on.
template <typename Interface>
void expectInterface(Tune& tune) {
    void* obj = nullptr;
    ASSERT_EQ(tune.queryInterface(Interface::iid, &obj), kResultOk);
    ASSERT_NE(obj, nullptr);
    // The pointer must be cast to the same interface that was asked for. The bases of Tune sit at
    // different addresses, so a cast to Tune* from void* would be wrong.
    static_cast<Interface*>(obj)->release();
}

TEST(TuneComponent, AnswersEveryInterfaceOfASingleComponentEffect) {
    auto tune = makeTune();
    expectInterface<FUnknown>(*tune);
    expectInterface<IPluginBase>(*tune);
    expectInterface<IComponent>(*tune);
    expectInterface<IAudioProcessor>(*tune);
    expectInterface<IProcessContextRequirements>(*tune);
    expectInterface<IEditController>(*tune);
    expectInterface<IEditController2>(*tune);
    expectInterface<IUnitInfo>(*tune);
    expectInterface<IConnectionPoint>(*tune);
    // Going from 1 to 2 also shows that the queries above left no reference behind.
    EXPECT_EQ(tune->addRef(), 2u) << "every interface shares one reference count";
    EXPECT_EQ(tune->release(), 1u);

    // Goes from controller to component and back through queryInterface, as a host does. Both
    // pointers are cast to the whole Tune before comparing, since interface pointers into one
    // object may differ.
    FUnknownPtr<IComponent> component(static_cast<IEditController*>(tune.get()));
    FUnknownPtr<IEditController> controller(component);
    EXPECT_EQ(static_cast<void*>(static_cast<Tune*>(controller.getInterface())), static_cast<void*>(tune.get()));

    // The answer is a set of flag bits, 0x40 + 0x04, so asking the host for more context data
    // changes this number.
    EXPECT_EQ(tune->getProcessContextRequirements(), 0x44u);
}

TEST(TuneComponent, LeavesUnitsProgramsAndSeparateControllerStateAlone) {
    auto tune = makeTune();
    EXPECT_EQ(tune->getUnitCount(), 0);
    EXPECT_EQ(tune->getProgramListCount(), 0);
    EXPECT_EQ(tune->getSelectedUnit(), kRootUnitId);
    UnitID unit = 5;
    EXPECT_EQ(tune->getUnitByBus(kAudio, kInput, 0, 0, unit), kResultFalse);
    EXPECT_EQ(tune->setUnitProgramData(0, 0, nullptr), kResultFalse);
    TUID cid{};
    // Component and controller are one object, so there is no separate controller class to name.
    EXPECT_EQ(tune->getControllerClassId(cid), kNotImplemented);
    EXPECT_EQ(tune->setIoMode(kAdvanced), kNotImplemented);
    RoutingInfo a{}, b{};
    EXPECT_EQ(tune->getRoutingInfo(a, b), kNotImplemented);
    MemoryStream stream;
    EXPECT_EQ(tune->setComponentState(&stream), kNotImplemented);
    EXPECT_EQ(tune->openHelp(false), kResultFalse);
    EXPECT_EQ(tune->openAboutBox(false), kResultFalse);
    EXPECT_EQ(tune->createView("other"), nullptr);
    EXPECT_EQ(tune->createView(nullptr), nullptr);
}

TEST(TuneState, RoundTripsThroughTheHostStream) {
    auto source = makeTune();
    source->setParamNormalized(kRetune, 0.37);
    source->setParamNormalized(kScale, toNormalized(kScale, 4.0));
    // Favorites are not a parameter, so they are written into the model directly; the state has to
    // carry them beside the parameter values.
    source->model().favorites[3] = 1;
    MemoryStream stream;
    ASSERT_EQ(source->getState(&stream), kResultOk);
    int64 size = 0;
    stream.tell(&size);
    // The block has a fixed size. Changing its layout changes this number and the position checked
    // after loading.
    EXPECT_EQ(size, 6184);
    // A host may keep its own data behind the block: the reader must take exactly one block.
    const char hostData[] = "host";
    stream.write(const_cast<char*>(hostData), 4, nullptr);

    auto target = makeTune();
    // Writing left the stream at its end, 6188 bytes in, so it is rewound before loading.
    stream.seek(0, IBStream::kIBSeekSet, nullptr);
    ASSERT_EQ(target->setState(&stream), kResultOk);
    int64 position = 0;
    stream.tell(&position);
    // Stopping at 6184 leaves the four host bytes unread for whoever reads the stream next.
    EXPECT_EQ(position, 6184);
    // A continuous value may differ by rounding after the trip, while the stepped kScale below
    // must come back exactly.
    EXPECT_NEAR(target->getParamNormalized(kRetune), 0.37, 1e-12);
    EXPECT_EQ(target->getParamNormalized(kScale), toNormalized(kScale, 4.0));
    // Loading has to update the SDK's parameter object as well as the live value.
    EXPECT_EQ(target->getParameterObject(kScale)->getNormalized(), toNormalized(kScale, 4.0));
    EXPECT_EQ(target->model().favorites[3], 1);

    EXPECT_EQ(target->getState(nullptr), kInvalidArgument);
    EXPECT_EQ(target->setState(nullptr), kInvalidArgument);
}

TEST(TuneState, ShortStreamIsRefusedWithoutChange) {
    auto source = makeTune();
    MemoryStream full;
    source->getState(&full);
    MemoryStream truncated;
    int32 written = 0;
    // 100 bytes of the 6184 make a valid beginning with the rest cut off, so the length has to be
    // checked before anything is applied.
    truncated.write(full.getData(), 100, &written);
    truncated.seek(0, IBStream::kIBSeekSet, nullptr);

    auto target = makeTune();
    target->setParamNormalized(kRetune, 0.9);
    EXPECT_EQ(target->setState(&truncated), kResultFalse);
    EXPECT_EQ(target->getParamNormalized(kRetune), 0.9);
}

TEST(TuneController, MarkDirtyReachesTheHost) {
    auto tune = makeTune();
    auto handler = owned(new host::ComponentHandler());
    tune->setComponentHandler(handler);
    tune->markDirty();
    ASSERT_FALSE(handler->calls().empty());
    // Only the last call is looked at, so other calls to the handler before it do not matter.
    EXPECT_EQ(handler->calls().back().kind, host::HandlerCall::Kind::setDirty);
    EXPECT_EQ(handler->calls().back().flags, 1);
    // Locals are destroyed in reverse order, so the handler pointer goes before tune. Terminating
    // here runs while both still exist.
    tune->terminate();
}

} // namespace
} // namespace kv
