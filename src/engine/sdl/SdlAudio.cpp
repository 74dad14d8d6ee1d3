#include "engine/sdl/SdlAudio.h"

#include "engine/core/Content.h"
#include "engine/core/ContentDir.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>

namespace rs {

struct SdlAudio::Clip {
    Mix_Chunk* chunk = nullptr;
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
    open_ = true;
    return true;
}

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

void SdlAudio::Play(AudioSource& s) {
    if (!open_) return;
    if (s.music) {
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
        if (musicSource_ == &s) Mix_VolumeMusic(MixVolume(s.volume));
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
            Mix_HaltMusic();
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
