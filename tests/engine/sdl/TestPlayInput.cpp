// SDL events as the play loop feeds them, turned into the InputFrames the game reads.
#include "engine/sdl/SdlInput.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace rs {
namespace {

// Feeds hand-made SDL events to a fresh SdlInput and checks the InputFrame that comes out. Mouse,
// Finger and KeyDown build the events; Handle takes each one with the window size and the drawable
// size, and NextFrame closes the frame and hands over what has gathered. State such as a held
// pointer or a resting finger lives on from frame to frame, while key presses are handed over
// once. The order of Handle and NextFrame calls is therefore what each test is about: events
// between two NextFrame calls belong to the same frame.
constexpr glm::ivec2 kWindow{1280, 720};
// Twice kWindow in both directions, so one mouse unit covers two drawable pixels.
constexpr glm::ivec2 kHiDpi{2560, 1440};

// SDL_Event is a union, so the position has to go into the member that matches the type: motion
// for moves, button for presses and releases. Coordinates are window units with y down, and
// buttons are the left one unless the caller changes it.
SDL_Event Mouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
    }
    return e;
}

// SDL gives finger positions as fractions of the window, 0 to 1 with y down, not as pixels.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

SDL_Event KeyDown(SDL_Keycode k, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    e.key.keysym.mod = mod;
    return e;
}

TEST(SdlInputTest, MousePositionsAreDrawablePixelsWithYUp) {
    SdlInput in;
    in.Handle(Mouse(SDL_MOUSEMOTION, 0, 0), kWindow, kHiDpi);
    // The middle of the window pixel is what gets scaled: (0 + 0.5) * 2 = 1 from the top, which is
    // 1440 - 1 = 1439 from the bottom. The tolerance lets a neighbouring pixel pass.
    EXPECT_NEAR(in.NextFrame().pointer.y, 1439, 1.01f); // top of the window
    in.Handle(Mouse(SDL_MOUSEMOTION, 640, 719), kWindow, kHiDpi);
    const InputFrame f = in.NextFrame();
    // (640 + 0.5) * 2 = 1281 across; down the window (719 + 0.5) * 2 = 1439, so y up is 1.
    EXPECT_NEAR(f.pointer.x, 1281, 1.01f);
    EXPECT_NEAR(f.pointer.y, 1, 1.01f);
    EXPECT_FALSE(f.pointerHeld);
}

TEST(SdlInputTest, ClickShorterThanAFrameIsHeldForOneFrame) {
    SdlInput in;
    in.Handle(Mouse(SDL_MOUSEBUTTONDOWN, 100, 100), kWindow, kWindow);
    in.Handle(Mouse(SDL_MOUSEBUTTONUP, 100, 100), kWindow, kWindow);
    // Press and release both came before this frame. The press is still shown for one frame, or a
    // game that looks once per frame would miss the click; the release shows in the next.
    EXPECT_TRUE(in.NextFrame().pointerHeld);
    EXPECT_FALSE(in.NextFrame().pointerHeld);
}

TEST(SdlInputTest, DragHoldsThePointerUntilRelease) {
    SdlInput in;
    in.Handle(Mouse(SDL_MOUSEBUTTONDOWN, 100, 100), kWindow, kWindow);
    EXPECT_TRUE(in.NextFrame().pointerHeld);
    in.Handle(Mouse(SDL_MOUSEMOTION, 200, 150), kWindow, kWindow);
    InputFrame f = in.NextFrame();
    EXPECT_TRUE(f.pointerHeld);
    // Window and drawable are the same size here, so just the half pixel is added: 200 + 0.5.
    EXPECT_NEAR(f.pointer.x, 200.5f, 0.01f);
    // Released at x 210 with no motion event before it, so the position has to be taken from the
    // button event itself.
    in.Handle(Mouse(SDL_MOUSEBUTTONUP, 210, 150), kWindow, kWindow);
    f = in.NextFrame();
    EXPECT_FALSE(f.pointerHeld);
    EXPECT_NEAR(f.pointer.x, 210.5f, 0.01f); // where it was let go
    // Other buttons and mouse events made up from touches never press the pointer.
    SDL_Event right = Mouse(SDL_MOUSEBUTTONDOWN, 5, 5);
    right.button.button = SDL_BUTTON_RIGHT;
    in.Handle(right, kWindow, kWindow);
    SDL_Event fromTouch = Mouse(SDL_MOUSEBUTTONDOWN, 5, 5);
    // SDL puts this id on mouse events it makes from touches. The finger arrives as a touch event
    // as well, so taking both would count it twice.
    fromTouch.button.which = SDL_TOUCH_MOUSEID;
    in.Handle(fromTouch, kWindow, kWindow);
    // One frame covers both presses: had either been accepted, the pointer would be held here.
    EXPECT_FALSE(in.NextFrame().pointerHeld);
}

TEST(SdlInputTest, TouchesGoThroughTheirPhasesAndNeverPressThePointer) {
    SdlInput in;
    in.Handle(Finger(SDL_FINGERDOWN, 77, 0.25f, 0.25f), kWindow, kWindow);
    InputFrame f = in.NextFrame();
    ASSERT_EQ(f.touches.size(), 1u);
    EXPECT_EQ(f.touches[0].phase, TouchPhase::Began);
    // The game sees a small number of its own, not SDL's id 77.
    EXPECT_EQ(f.touches[0].fingerId, 0);
    // 0.25 * 1280 = 320, without the half pixel that mouse positions get.
    EXPECT_FLOAT_EQ(f.touches[0].position.x, 320.0f);
    EXPECT_FLOAT_EQ(f.touches[0].position.y, 540.0f); // a quarter down is three quarters up
    EXPECT_FALSE(f.pointerHeld);

    // No event since the last frame: the finger is still listed, now as resting.
    f = in.NextFrame();
    ASSERT_EQ(f.touches.size(), 1u);
    EXPECT_EQ(f.touches[0].phase, TouchPhase::Stationary);

    in.Handle(Finger(SDL_FINGERMOTION, 77, 0.5f, 0.5f), kWindow, kWindow);
    f = in.NextFrame();
    ASSERT_EQ(f.touches.size(), 1u);
    EXPECT_EQ(f.touches[0].phase, TouchPhase::Moved);
    EXPECT_FLOAT_EQ(f.touches[0].position.y, 360.0f);

    in.Handle(Finger(SDL_FINGERUP, 77, 0.5f, 0.5f), kWindow, kWindow);
    f = in.NextFrame();
    // A lifted finger stays in the list for this one frame so that the game can see it end; the
    // next frame is empty.
    ASSERT_EQ(f.touches.size(), 1u);
    EXPECT_EQ(f.touches[0].phase, TouchPhase::Ended);
    EXPECT_TRUE(in.NextFrame().touches.empty());
}

TEST(SdlInputTest, TapWithinOneFrameBeginsThenEnds) {
    SdlInput in;
    in.Handle(Finger(SDL_FINGERDOWN, 1, 0.1f, 0.1f), kWindow, kWindow);
    in.Handle(Finger(SDL_FINGERDOWN, 2, 0.9f, 0.9f), kWindow, kWindow);
    // Finger 1 comes down and lifts before any frame is taken. Its end is put off to the second
    // frame, so the game sees a beginning first.
    in.Handle(Finger(SDL_FINGERUP, 1, 0.1f, 0.1f), kWindow, kWindow);
    InputFrame f = in.NextFrame();
    ASSERT_EQ(f.touches.size(), 2u);
    EXPECT_EQ(f.touches[0].phase, TouchPhase::Began);
    EXPECT_EQ(f.touches[1].phase, TouchPhase::Began);
    EXPECT_NE(f.touches[0].fingerId, f.touches[1].fingerId);
    f = in.NextFrame();
    ASSERT_EQ(f.touches.size(), 2u);
    // The late end of finger 1, next to finger 2, which has not moved. The indices rely on touches
    // keeping the order in which they came down.
    EXPECT_EQ(f.touches[0].phase, TouchPhase::Ended);
    EXPECT_EQ(f.touches[1].phase, TouchPhase::Stationary);
}

TEST(SdlInputTest, LosingFocusCancelsTouchesAndLetsGoOfThePointer) {
    SdlInput in;
    in.Handle(Finger(SDL_FINGERDOWN, 5, 0.5f, 0.5f), kWindow, kWindow);
    in.Handle(Mouse(SDL_MOUSEBUTTONDOWN, 10, 10), kWindow, kWindow);
    // Hands over the beginning of the touch and the press, so that the cancel below meets input
    // the game already knows about.
    in.NextFrame();
    in.CancelAll();
    InputFrame f = in.NextFrame();
    // The cancelled touch is reported for one frame, as an ended one is, and then dropped.
    ASSERT_EQ(f.touches.size(), 1u);
    EXPECT_EQ(f.touches[0].phase, TouchPhase::Canceled);
    EXPECT_FALSE(f.pointerHeld);
    EXPECT_TRUE(in.NextFrame().touches.empty());
}

TEST(SdlInputTest, KeysAndWindowCommands) {
    struct Case {
        const char* name;
        SDL_Keycode key;
        Uint16 mod;
        // Expected from a press followed by one repeat, in order: a key that ignores repeats is
        // listed once, an arrow twice.
        std::vector<Key> keys;
        bool fullscreen, debug;
    };
    const Case cases[] = {
        {"Escape goes to the game", SDLK_ESCAPE, KMOD_NONE, {Key::Escape}, false, false},
        {"Android back is Escape", SDLK_AC_BACK, KMOD_NONE, {Key::Escape}, false, false},
        {"Enter goes to the game", SDLK_RETURN, KMOD_NONE, {Key::Enter}, false, false},
        {"Alt+Enter toggles fullscreen only", SDLK_RETURN, KMOD_LALT, {}, true, false},
        {"F11 toggles fullscreen", SDLK_F11, KMOD_NONE, {Key::F11}, true, false},
        {"F1 toggles the debug view", SDLK_F1, KMOD_NONE, {Key::F1}, false, true},
        {"unknown keys are dropped", SDLK_q, KMOD_NONE, {}, false, false},
        // A held arrow repeats: the ring moves on, the bow goes on turning.
        {"a held arrow repeats", SDLK_UP, KMOD_NONE, {Key::Up, Key::Up}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new input for each row, so no key or toggle left by one row can reach the next.
        SdlInput in;
        in.Handle(KeyDown(c.key, c.mod), kWindow, kWindow);
        SDL_Event repeat = KeyDown(c.key, c.mod);
        repeat.key.repeat = 1;
        in.Handle(repeat, kWindow, kWindow); // held keys repeat; but for arrows only the press counts
        EXPECT_EQ(in.NextFrame().keysPressed, c.keys);
        // Taking a toggle also clears it, which is why the second call below gives false.
        EXPECT_EQ(in.TakeFullscreenToggle(), c.fullscreen);
        EXPECT_EQ(in.TakeDebugToggle(), c.debug);
        EXPECT_FALSE(in.TakeFullscreenToggle());
        // The keys went out with the frame before and must not be reported again.
        EXPECT_TRUE(in.NextFrame().keysPressed.empty());
    }
}

TEST(SdlInputTest, AGameControllerPlaysAsKeys) {
    auto button = [](Uint8 b) {
        SDL_Event e{};
        e.type = SDL_CONTROLLERBUTTONDOWN;
        e.cbutton.button = b;
        return e;
    };
    // Stick values run from -32768 to 32767, with 0 in the middle.
    auto axis = [](Uint8 a, Sint16 v) {
        SDL_Event e{};
        e.type = SDL_CONTROLLERAXISMOTION;
        e.caxis.axis = a;
        e.caxis.value = v;
        return e;
    };
    struct Case {
        const char* name;
        // Fed one after another into a single frame, so presses have to be worked out from each
        // event, not from where the stick stands when the frame is taken.
        std::vector<SDL_Event> events;
        std::vector<Key> keys;
    };
    // In the row that lets the stick back, 30000 gives Right, 0 makes it ready again and the
    // second 30000 gives Right once more. The jump to -30000 adds no Left, because the stick did
    // not stop in the middle on the way.
    const Case cases[] = {
        {"the pad is the arrows",
         {button(SDL_CONTROLLER_BUTTON_DPAD_LEFT), button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT),
          button(SDL_CONTROLLER_BUTTON_DPAD_UP), button(SDL_CONTROLLER_BUTTON_DPAD_DOWN)},
         {Key::Left, Key::Right, Key::Up, Key::Down}},
        {"A shoots and presses, B and Start go back",
         {button(SDL_CONTROLLER_BUTTON_A), button(SDL_CONTROLLER_BUTTON_B),
          button(SDL_CONTROLLER_BUTTON_START)},
         {Key::Space, Key::Escape, Key::Escape}},
        {"other buttons do nothing", {button(SDL_CONTROLLER_BUTTON_Y)}, {}},
        // SDL's y axis points down. One push is one press: it must come back to the middle.
        {"the stick pushed and held",
         {axis(SDL_CONTROLLER_AXIS_LEFTY, -30000), axis(SDL_CONTROLLER_AXIS_LEFTY, -25000),
          axis(SDL_CONTROLLER_AXIS_LEFTY, -12000)},
         {Key::Up}},
        {"the stick pushed, let back, pushed",
         {axis(SDL_CONTROLLER_AXIS_LEFTX, 30000), axis(SDL_CONTROLLER_AXIS_LEFTX, 0),
          axis(SDL_CONTROLLER_AXIS_LEFTX, 30000), axis(SDL_CONTROLLER_AXIS_LEFTX, -30000)},
         {Key::Right, Key::Right}},
        {"the right stick is not the aim", {axis(SDL_CONTROLLER_AXIS_RIGHTX, 30000)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with the stick at rest, whatever position the row before left it in.
        SdlInput in;
        for (const SDL_Event& e : c.events)
            in.Handle(e, kWindow, kWindow);
        // Compares the number and order of keys too, so a doubled press fails as surely as a
        // missing one.
        EXPECT_EQ(in.NextFrame().keysPressed, c.keys);
    }
}

} // namespace
} // namespace rs
