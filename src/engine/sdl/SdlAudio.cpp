#include "engine/sdl/SdlAudio.h"

#include "engine/core/Content.h"
#include "engine/core/ContentDir.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace rs {

struct SdlAudio::Clip {
    Mix_Chunk* chunk = nullptr;
    /// The samples of a chunk made here rather than loaded (the mixer does not own them).
    std::vector<Sint16> pcm;
    ~Clip() {
        if (chunk) Mix_FreeChunk(chunk);
    }
};

namespace {
std::filesystem::path ClipFile(const std::string& clip) {
    const std::filesystem::path dir =
        World::Current() ? World::Current()->scenes().contentDir() : ContentDir();
    return dir / clip;
}
/// The mixer channel that music at a pitch of its own plays on; effects never take it.
constexpr int kMusicChannel = 0;

int MixVolume(float v) {
    return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f);
}
/// A sound inside the content folder: never a link out of it, nor a FIFO that would hold the game.
bool SafeClip(const std::string& clip) {
    if (clip.empty() || !ContentPathProblem(clip).empty()) return false;
    const std::filesystem::path dir =
        World::Current() ? World::Current()->scenes().contentDir() : ContentDir();
    return ContentFileProblem(dir, ClipFile(clip)).empty();
}
} // namespace

SdlAudio::SdlAudio() = default;

SdlAudio::~SdlAudio() {
    if (open_) {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        pitched_.reset();
        chunks_.clear();
        for (auto& [k, m] : music_)
            if (m) Mix_FreeMusic(static_cast<Mix_Music*>(m));
        Mix_CloseAudio();
    }
    // Also after a failed open: the subsystem is kept up until now (see Open).
    if (startedSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudio::Open() {
    if (open_) return true;
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            Log::Info(std::string("audio: no audio device, the game runs silent (") + SDL_GetError() + ")");
            return false;
        }
        startedSubsystem_ = true;
    }
    // The clips are mono 22 kHz; the mixer runs at the device's usual rate and converts.
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        Log::Info(std::string("audio: no audio device, the game runs silent (") + Mix_GetError() + ")");
        // The subsystem stays up until the game closes: quitting it now waits for SDL's
        // device-watching thread to wake from its sleep, up to a tenth of a second before the
        // first frame.
        return false;
    }
    Mix_Init(MIX_INIT_OGG);
    Mix_AllocateChannels(16);
    Mix_ReserveChannels(1);
    open_ = true;
    return true;
}

// A failed load is cached too, as a Clip with a null chunk, so a missing file is logged once and
// not tried again at every play.
SdlAudio::Clip* SdlAudio::LoadChunk(const std::string& clip) {
    if (auto it = chunks_.find(clip); it != chunks_.end())
        return it->second->chunk ? it->second.get() : nullptr;
    auto c = std::make_unique<Clip>();
    if (SafeClip(clip)) c->chunk = Mix_LoadWAV(ClipFile(clip).string().c_str());
    if (!c->chunk) Log::Error("audio: cannot load content/" + clip + ": " + Mix_GetError());
    Clip* raw = c->chunk ? c.get() : nullptr;
    chunks_[clip] = std::move(c);
    return raw;
}

void* SdlAudio::LoadMusic(const std::string& clip) {
    if (auto it = music_.find(clip); it != music_.end()) return it->second;
    Mix_Music* m = SafeClip(clip) ? Mix_LoadMUS(ClipFile(clip).string().c_str()) : nullptr;
    if (!m) Log::Error("audio: cannot load content/" + clip + ": " + Mix_GetError());
    music_[clip] = m;
    return m;
}

SdlAudio::Clip* SdlAudio::LoadPitched(const std::string& clip, float pitch) {
    const std::string key = clip + "@" + std::to_string(pitch);
    if (pitched_ && pitchedKey_ == key) return pitched_.get();
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (!Mix_QuerySpec(&rate, &format, &channels) || format != AUDIO_S16SYS || channels < 1) return nullptr;
    // Decoded once (in the mixer's own format) and kept: each chapter's copy is made from it.
    Clip* source = LoadChunk(clip);
    if (!source) return nullptr;
    const auto* in = reinterpret_cast<const Sint16*>(source->chunk->abuf);
    const std::size_t frames = source->chunk->alen / (sizeof(Sint16) * static_cast<std::size_t>(channels));
    if (frames < 2) return nullptr;
    const auto outFrames = static_cast<std::size_t>(static_cast<double>(frames - 1) / pitch);
    const auto ch = static_cast<std::size_t>(channels);
    auto c = std::make_unique<Clip>();
    c->pcm.resize(outFrames * ch);
    // Linear interpolation in 16.16 fixed point: a chapter's change of key costs one pass over
    // the tune at its first level.
    const auto step = static_cast<std::uint64_t>(static_cast<double>(pitch) * 65536.0 + 0.5);
    std::uint64_t at = 0;
    Sint16* out = c->pcm.data();
    for (std::size_t i = 0; i < outFrames; ++i, at += step) {
        // The step is rounded: over a whole tune it may run a few frames past the end.
        const std::size_t j = std::min(static_cast<std::size_t>(at >> 16), frames - 2) * ch;
        const auto f = static_cast<std::int32_t>(at & 0xffff);
        for (std::size_t k = 0; k < ch; ++k) {
            const std::int32_t a = in[j + k], b = in[j + ch + k];
            *out++ = static_cast<Sint16>(a + (((b - a) * f) >> 16));
        }
    }
    c->chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(c->pcm.data()),
                                 static_cast<Uint32>(c->pcm.size() * sizeof(Sint16)));
    if (!c->chunk) return nullptr;
    if (musicChannel_ >= 0) Mix_HaltChannel(musicChannel_);
    musicChannel_ = -1;
    pitched_ = std::move(c);
    pitchedKey_ = key;
    return pitched_.get();
}

void SdlAudio::HaltMusic() {
    Mix_HaltMusic();
    if (musicChannel_ >= 0) Mix_HaltChannel(musicChannel_);
    musicChannel_ = -1;
}

void SdlAudio::Play(AudioSource& s) {
    if (!open_) return;
    if (s.music) {
        HaltMusic();
        if (std::abs(s.pitch - 1.0f) > 1e-3f) {
            if (Clip* c = LoadPitched(s.clip, s.pitch)) {
                musicChannel_ = Mix_PlayChannel(kMusicChannel, c->chunk, s.loop ? -1 : 0);
                if (musicChannel_ >= 0) {
                    Mix_Volume(musicChannel_, MixVolume(s.volume));
                    if (paused_) Mix_Pause(musicChannel_);
                }
                musicSource_ = &s;
                musicOwner_ = s.lifetime();
                return;
            }
            // Without a copy at that pitch the tune plays as it was written.
        }
        auto* m = static_cast<Mix_Music*>(LoadMusic(s.clip));
        if (!m) return;
        Mix_VolumeMusic(MixVolume(s.volume));
        Mix_PlayMusic(m, s.loop ? -1 : 1);
        if (paused_) Mix_PauseMusic();
        musicSource_ = &s;
        musicOwner_ = s.lifetime();
        return;
    }
    Clip* c = LoadChunk(s.clip);
    if (!c) return;
    Stop(s);
    const int ch = Mix_PlayChannel(-1, c->chunk, s.loop ? -1 : 0);
    if (ch < 0) return;
    Mix_Volume(ch, MixVolume(s.volume));
    if (paused_) Mix_Pause(ch);
    channels_[&s] = {ch, c->chunk};
}

void SdlAudio::VolumeChanged(AudioSource& s) {
    if (!open_) return;
    if (s.music) {
        if (musicSource_ == &s) {
            if (musicChannel_ >= 0)
                Mix_Volume(musicChannel_, MixVolume(s.volume));
            else
                Mix_VolumeMusic(MixVolume(s.volume));
        }
        return;
    }
    if (auto it = channels_.find(&s); it != channels_.end()) {
        const auto [ch, chunk] = it->second;
        if (Mix_Playing(ch) && Mix_GetChunk(ch) == chunk) Mix_Volume(ch, MixVolume(s.volume));
    }
}

void SdlAudio::Stop(AudioSource& s) {
    if (!open_) return;
    if (s.music) {
        if (musicSource_ == &s) {
            HaltMusic();
            musicSource_ = nullptr;
            musicOwner_.reset();
        }
        return;
    }
    if (auto it = channels_.find(&s); it != channels_.end()) {
        // A one-shot clip may have ended and its channel gone to another sound meanwhile.
        const auto [ch, chunk] = it->second;
        if (Mix_Playing(ch) && Mix_GetChunk(ch) == chunk) Mix_HaltChannel(ch);
        channels_.erase(it);
    }
}

void SdlAudio::PlayEffect(const std::string& clip, float volume) {
    // An effect asked for while paused is dropped, whereas Play starts its sound and pauses it at
    // once, to be heard on resume.
    if (!open_ || paused_) return;
    Clip* c = LoadChunk(clip);
    if (!c) return;
    const int ch = Mix_PlayChannel(-1, c->chunk, 0);
    if (ch >= 0) Mix_Volume(ch, MixVolume(volume));
}

void SdlAudio::SetPaused(bool paused) {
    if (!open_ || paused == paused_) return;
    paused_ = paused;
    if (paused) {
        Mix_Pause(-1);
        Mix_PauseMusic();
    } else {
        Mix_Resume(-1);
        Mix_ResumeMusic();
    }
}

} // namespace rs
