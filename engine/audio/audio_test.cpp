/*
 * Tests the Audio service through its public calls and through AudioSource and AudioListener. Two
 * tests render samples on the loopback device and compare loudness as ratios, and are skipped
 * where that device cannot be opened. The other two run without sound output and check voice
 * lifetimes, log lines and clip lookup. Stepping the runtime ages voices, while RenderLoopback
 * only mixes, so measuring a level does not bring a voice closer to its end in playingCount.
 */
#include "engine/audio/audio.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "engine/audio/audio_listener.h"
#include "engine/audio/audio_source.h"
#include "engine/core/content_location.h"
#include "engine/testing/runtime_fixture.h"

namespace engine {
namespace {

// A mono 440 Hz sine at about half of full scale, which leaves headroom. The default 2 seconds
// give 44100 samples.
AudioClip Tone(std::string name, float seconds = 2.0f) {
    AudioClip clip;
    clip.name = std::move(name);
    clip.sampleRate = 22050;
    for (int i = 0; i < static_cast<int>(seconds * clip.sampleRate); ++i) {
        clip.samples.push_back(
            static_cast<int16_t>(16000.0 * std::sin(2.0 * 3.14159265 * 440.0 * i / 22050.0)));
    }
    return clip;
}

// Root mean square grows in step with gain, so dividing two levels gives the ratio of their gains.
// No samples count as silence.
float Rms(const std::vector<float>& samples) {
    double sum = 0.0;
    for (float s : samples) sum += double(s) * s;
    return samples.empty() ? 0.0f : static_cast<float>(std::sqrt(sum / samples.size()));
}

// The test framework builds a new fixture for each test, so device, clips and volume do not carry
// over.
class AudioTest : public testing::RuntimeFixture {
protected:
    Audio& audio = runtime.Get<Audio>();

    // Opens the loopback device, or says why the test cannot run.
    bool Loopback() {
        if (!audio.OpenLoopback()) return false;
        audio.AddClip(Tone("tone"));
        return true;
    }
    // The level of what is playing, after the mixer has settled on the new gains.
    float Level() {
        // 4410 frames are 0.1 s at the default 44100 Hz. The first block is thrown away because it
        // may still contain the ramp from the old gain.
        audio.RenderLoopback(4410);
        return Rms(audio.RenderLoopback(4410));
    }
};

TEST_F(AudioTest, MasterVolumeAndOneShotsAtAPositionOnTheLoopbackDevice) {
    if (!Loopback())
        GTEST_SKIP() << "OpenAL Soft's loopback device (ALC_SOFT_loopback) is not available";
    GameObject& ears = Object("Camera");
    ears.AddComponent<AudioListener>();
    // RenderLoopback places the sources but not the listener; that happens in OnAfterLateUpdate,
    // so a frame has to pass first.
    StepFrames(1);
    EXPECT_EQ(Rms(audio.RenderLoopback(4410)), 0.0f);

    audio.PlayClipAtPoint("tone", {0.0f, 0.0f, 1.0f});  // straight ahead, at full-volume distance
    ASSERT_EQ(audio.playingCount(), 1u);
    const PlayingSound played = audio.Playing()[0];
    EXPECT_EQ(played.clip, "tone");
    EXPECT_TRUE(played.oneShot && played.spatial);
    // Distance 1 equals a one-shot's reference distance, so this is the unattenuated level the
    // later ratios are measured against.
    const float full = Level();
    EXPECT_GT(full, 0.05f);

    AudioListener::SetVolume(runtime, 0.5f);  // as an advert opening would, then 0
    // SetVolume reaches the mixer without a frame step, as RenderLoopback sets the listener gain
    // itself.
    EXPECT_NEAR(Level() / full, 0.5f, 0.02f);
    AudioListener::SetVolume(runtime, 0.0f);
    EXPECT_LT(Level(), 1e-4f);
    AudioListener::SetVolume(runtime, 7.0f);
    // 7 is clamped to 1, which also restores full volume for the distance check below.
    EXPECT_EQ(AudioListener::volume(runtime), 1.0f);

    // Four times as far off is a quarter as loud; the first sound ends after its clip.
    StepSeconds(2.1f);
    // 2.1 s is just past the 2 s tone, so Advance has retired the voice and the next level holds
    // one sound only.
    EXPECT_EQ(audio.playingCount(), 0u);
    audio.PlayClipAtPoint("tone", {0.0f, 0.0f, 4.0f});
    // The inverse distance model gives 1 / 4 = 0.25 at distance 4.
    EXPECT_NEAR(Level() / full, 0.25f, 0.02f);
}

TEST_F(AudioTest, SourceVolumeFadesAreHeardAndStoppingSilences) {
    if (!Loopback())
        GTEST_SKIP() << "OpenAL Soft's loopback device (ALC_SOFT_loopback) is not available";
    GameObject& music = Object("secondaryMusic");
    auto& source = music.AddComponent<AudioSource>();  // plays on awake, flat
    source.clip = "tone";
    source.loop = true;
    // clip and loop were set after the component was added, so Play is called to start a voice
    // that uses them.
    source.Play();
    const float full = Level();
    EXPECT_GT(full, 0.05f);
    source.volume = 0.25f;
    StepFrames(1);
    EXPECT_NEAR(Level() / full, 0.25f, 0.02f);
    source.volume = 3.0f;  // out of range plays clamped
    StepFrames(1);
    // 3.0 is clamped to 1, so the level returns to full and not to three times it.
    EXPECT_NEAR(Level() / full, 1.0f, 0.02f);
    StepSeconds(3.0f);
    EXPECT_TRUE(source.isPlaying());  // a loop outlasts its clip
    // Deactivating the object leads to OnDisable, which stops the voice; both the source's state
    // and the mixed output must show it.
    music.SetActive(false);
    EXPECT_FALSE(source.isPlaying());
    EXPECT_LT(Level(), 1e-4f);
}

TEST_F(AudioTest, WithoutASoundCardTheGameRunsSilently) {
    audio.OpenDefault();  // this machine has no sound card
    if (audio.device() == AudioDevice::SoundCard) GTEST_SKIP() << "this machine has a sound device";
    EXPECT_EQ(audio.device(), AudioDevice::Silent);
    // OpenDefault logs the line once when it falls back to the silent device.
    EXPECT_EQ(LogCount("no sound device"), 1u);

    GameObject& shot = Object("BulletSound");
    auto& source = shot.AddComponent<AudioSource>();
    source.clip = "gunshot";
    source.Play();
    // The one-shot belongs to no component, so it is counted next to the source's voice and must
    // outlive it.
    audio.PlayClipAtPoint("death", {1.0f, 0.0f, 0.0f}, 0.7f);
    EXPECT_TRUE(source.isPlaying());
    EXPECT_EQ(audio.playingCount(), 2u);
    StepSeconds(0.5f);  // the shot (0.35 s) is over, the death sound (1 s) is not
    // Advance cleared the source's voice_ when the shot ended; nobody called Stop.
    EXPECT_FALSE(source.isPlaying());
    ASSERT_EQ(audio.playingCount(), 1u);
    EXPECT_EQ(audio.Playing()[0].clip, "death");
    EXPECT_FLOAT_EQ(audio.Playing()[0].volume, 0.7f);
    StepSeconds(1.0f);
    EXPECT_EQ(audio.playingCount(), 0u);
    // Still one line: the device is Silent, not Closed, so starting sounds did not open it again.
    EXPECT_EQ(LogCount("no sound device"), 1u);
}

TEST_F(AudioTest, ClipsComeFromTheSoundsFolderOrTheGeneratorAndBadNamesAreRefused) {
    // Clip lookup needs no output, so the silent device lets this test run on any machine.
    audio.OpenSilent();
    for (const char* name :
         {"gunshot", "waypoint", "death", "siren", "city_music", "panic_music"}) {
        const AudioClip* clip = audio.GetClip(name);
        ASSERT_NE(clip, nullptr) << name;
        EXPECT_GT(clip->length(), 0.2f) << name;
    }
    EXPECT_EQ(audio.GetClip("../../etc/passwd"), nullptr);
    // Asked twice on purpose: the second request is answered from missingClips_, so the warning
    // count below stays at 1.
    EXPECT_EQ(audio.GetClip("../../etc/passwd"), nullptr);
    EXPECT_EQ(LogCount("is not a plain name"), 1u);
    // This failure is remembered for the present folder only, which lets the same name succeed
    // after SetRoot below.
    EXPECT_EQ(audio.GetClip("horn"), nullptr);
    EXPECT_TRUE(Logged("no clip \"horn\""));

    // The process id in the folder name keeps test processes running at the same time apart.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() /
        (std::string("backstreets_audio_test-") + std::to_string(::getpid()));
    const std::filesystem::path folder = root / "sounds";
    std::filesystem::create_directories(folder);
    // From here SoundsDirectory gives the new folder, so lookups of clips not yet cached go there.
    runtime.Get<ContentLocation>().SetRoot(root);
    auto write = [&](const char* name, const std::vector<unsigned char>& bytes) {
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    };
    // A 16-bit mono file of four samples.
    write("horn.wav", {'R', 'I', 'F',  'F',  44, 0, 0, 0,    'W',  'A',  'V',  'E',  'f',
                       'm', 't', ' ',  16,   0,  0, 0, 1,    0,    1,    0,    0x22, 0x56,
                       0,   0,   0x44, 0xAC, 0,  0, 2, 0,    16,   0,    'd',  'a',  't',
                       'a', 8,   0,    0,    0,  0, 0, 0xFF, 0x7F, 0x00, 0x80, 0x01, 0x00});
    write("broken.wav",
          {'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 99, 0, 0, 0});
    const AudioClip* horn = audio.GetClip("horn");
    ASSERT_NE(horn, nullptr);
    EXPECT_EQ(horn->sampleRate, 22050);
    // The extremes of the 16-bit range and a small value show that sign and byte order survive
    // loading.
    EXPECT_EQ(horn->samples, (std::vector<int16_t>{0, 32767, -32768, 1}));
    // The file exists, so its read error decides the result and the generator is not asked.
    EXPECT_EQ(audio.GetClip("broken"), nullptr);
    // The message must name the full path and the reason, so that a bad file can be found from the
    // log.
    EXPECT_TRUE(
        Logged((folder / "broken.wav").string() + ": a chunk runs past the end of the file"));
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace engine
